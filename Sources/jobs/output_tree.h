#pragma once
// Making the output tree's directories.

#include <QString>
#include <string>

// Makes exactly one directory level (the parent must exist). True if the directory
// exists afterwards: one that exists already, or that another process of the same
// job makes at the same moment, counts as made.
bool make_dir(const std::string& path);

// The error text for a directory that cannot be made.
QString cannot_create_directory_text(const std::string& path);
