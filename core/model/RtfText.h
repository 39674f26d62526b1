#pragma once

#include <string>

namespace pixvane::model {

// The plain text of a rich-text document, as a rich-edit control gives it
// back: paragraphs end in CR, \tab gives a tab, \'hh and \uN give their
// characters (as UTF-8), destinations such as font and colour tables and
// pictures are skipped. Text that does not start with "{\rtf" is returned
// unchanged. Never reads outside the input, however malformed.
std::string RtfToPlainText(const std::string& rtf);

}  // namespace pixvane::model
