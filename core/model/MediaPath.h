#pragma once
// The one way every body stores a media file path: packed projects record
// the file's name inside the package; reading resolves packed paths against
// the file being read and records missing files with the document.

#include <string>

class CArchive;

void WriteMediaPath(CArchive& ar, const std::string& path);
void ReadMediaPath(CArchive& ar, std::string& path);
