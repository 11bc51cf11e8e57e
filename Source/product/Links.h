#pragma once

// The maker's addresses, handed to the desktop's handler for web and mail links.
namespace Links
{
const char* const productPage = "https://ostrelmave.com/plugins/halcyra";
const char* const productManual = "https://docs.ostrelmave.com/halcyra/Halcyra-Manual.pdf";
const char* const discordInvite = "https://discord.gg/ostrelmave";
const char* const supportMail = "mailto:support@ostrelmave.com";
} // namespace Links
