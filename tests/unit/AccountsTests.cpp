// Whose home folders root's folders keep out of, read from the user database file.
#include "core/Accounts.h"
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
