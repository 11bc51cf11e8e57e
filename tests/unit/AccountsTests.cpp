// Whose home folders root's folders keep out of, read from the user database file.
#include "core/Accounts.h"
#include "core/UserDatabase.h"
#include "helpers/TestHelpers.h"

// People's accounts only (root's and ids from 1000, not nobody's), and every line that
// cannot name one passed over: too few fields, an id that is no number, a home that
// is no absolute folder or is the file system's root, bytes that are not text.
TEST (Accounts, PeoplesHomesAreReadAndOddLinesPassedOver)
{
    TemporaryFolder scratch;
    const auto passwd = scratch.folder.getChildFile ("passwd");
    juce::MemoryOutputStream text;
    text << "root:x:0:0:root:/root:/bin/bash\n"
         << "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"
         << "alice:x:1000:1000:Alice,,,:/home/alice:/bin/bash\n"
         << "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n"
         << "short:x:1001\n"
         << "word:x:ten:1000::/home/word:/bin/sh\n"
         << "relative:x:1002:1002::home/relative:/bin/sh\n"
         << "slash:x:1003:1003::/:/bin/sh\n"
         << "jos\xe9:x:1004:1004::/home/jos\xe9:/bin/sh\n"
         << "josé:x:1005:1005::/home/josé:/bin/sh";
    ASSERT_TRUE (passwd.replaceWithData (text.getData(), text.getDataSize()));

    juce::StringArray read;

    for (const auto& home : Accounts::peoplesHomes (passwd))
        read.add (home.user + " " + home.folder.getFullPathName());

    const juce::StringArray expected { "root /root", "alice /home/alice", juce::String::fromUTF8 ("josé /home/josé") };
    EXPECT_EQ (read, expected);
    EXPECT_TRUE (Accounts::peoplesHomes (scratch.folder.getChildFile ("missing")).empty());
}

// A user id's account read from the file as the command-line file without a loader
// reads it: the first line with that id, every line that names none passed over,
// and the last line read without its newline.
TEST (UserDatabase, AnAccountIsFoundByItsIdInThePasswdFile)
{
    TemporaryFolder scratch;
    const auto passwd = scratch.folder.getChildFile ("passwd");
    ASSERT_TRUE (passwd.replaceWithText ("# a comment:x:7:7::/comment:/bin/sh\n"
                                         "root:x:0:0:root:/root:/bin/bash\n"
                                         "short:x:1001:1001\n"
                                         ":x:1002:1002::/home/nameless:/bin/sh\n"
                                         "sign:x:+1003:1003::/home/sign:/bin/sh\n"
                                         "alice:x:1000:1000:Alice,,,:/home/alice:/bin/bash\n"
                                         "alias:x:1000:1000::/home/alias:/bin/sh\n"
                                         "empty:x:1004:1004:::/bin/sh\n"
                                         "long:x:01005:1005::/home/long:/bin/sh:extra\n"
                                         "last:x:4294967294:1006::/home/last:/bin/sh"));

    const struct
    {
        uid_t uid;
        const char* expected; // "name home", or null for none
    } cases[] = {
        { 0, "root /root" },
        { 1000, "alice /home/alice" },
        { 1004, "empty " },
        { 1005, "long /home/long" },
        { 4294967294u, "last /home/last" },
        { 7, nullptr },
        { 1001, nullptr },
        { 1002, nullptr },
        { 1003, nullptr },
        { 4242, nullptr },
    };

    for (const auto& c : cases)
    {
        const auto account = UserDatabase::accountIn (passwd.getFullPathName().toRawUTF8(), c.uid);
        const auto read = account ? account->name + " " + account->home : std::string ("none");
        EXPECT_EQ (read, c.expected != nullptr ? c.expected : "none") << "uid " << c.uid;
    }

    EXPECT_FALSE (UserDatabase::accountIn (scratch.folder.getChildFile ("missing").getFullPathName().toRawUTF8(), 0));
}
