#pragma once
// Naming of the output tree: numbered sub-directories fp_d, d = ceil(n / FingerPerDir)
// with the quotient in single precision, and the directory-making helper.

#include <QString>
#include <string>

// Number of the sub-directory of fingerprint n.
int directory_number(int n, int fingerPerDir);

// Makes exactly one directory level (the parent must exist). True if the directory
// exists afterwards.
bool make_dir(const std::string& path);

// The error text for a directory that cannot be made.
QString cannot_create_directory_text(const std::string& path);
