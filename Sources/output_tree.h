#pragma once
// Naming of the output tree: numbered sub-directories fp_d, d = ceil(n / FingerPerDir)
// with the quotient in single precision, and the directory-making helper.

#include <string>

class threaded_app;

// Number of the sub-directory of fingerprint n.
int directory_number(int n, int fingerPerDir);

// Makes exactly one directory level (the parent must exist). True if the directory
// exists afterwards; on failure shows "Cannon create directory: " and the path.
bool make_dir(threaded_app* owner, const std::string& path);
