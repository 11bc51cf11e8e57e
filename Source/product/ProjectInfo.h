#pragma once

// The installer's own identity (not the carried plug-in's).
namespace ProjectInfo
{
const char* const projectName = "om_installer";
const char* const companyName = "Ostrel Mave";
const char* const versionString = OM_VERSION; // from the VERSION file, through the build
const int versionNumber = OM_VERSION_NUMBER;
} // namespace ProjectInfo
