// Two PDF documents made one: the pages of the second follow those of the first.
#pragma once

#include <QByteArray>

namespace nivaro::reports {

// True where the program is built with a PDF library that can merge documents.
bool can_merge_pdfs();

// The document info (title, creator) is the first document's. Streams keep their bytes. Throws
// std::runtime_error when either document cannot be read, the second has not `second_pages`
// pages, or the result cannot be written.
QByteArray merge_pdfs(const QByteArray& first, const QByteArray& second, int second_pages);

}  // namespace nivaro::reports
