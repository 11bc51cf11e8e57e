#pragma once

// The installer's own identity (not the carried plug-in's).
namespace ProjectInfo
{
const char* const projectName = "om_installer";
const char* const companyName = "Ostrel Mave";
const char* const versionString = "1.0.5";
const int versionNumber = 0x10005;
} // namespace ProjectInfo
