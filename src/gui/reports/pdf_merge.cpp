/*
 * Joins two in-memory PDF documents through qpdf, or refuses where NIVARO_HAS_QPDF is not defined.
 * The first document is opened as the base, the second's pages are counted and appended to it, and
 * the result is written to memory. Failures come out as std::runtime_error, which render_report
 * catches to draw the helper's pages itself.
 */
#include "gui/reports/pdf_merge.hpp"

#include <stdexcept>

#ifdef NIVARO_HAS_QPDF
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <memory>
#include <string>
#include <vector>
#endif

namespace nivaro::reports {

#ifdef NIVARO_HAS_QPDF

bool can_merge_pdfs() {
    return true;
}

QByteArray merge_pdfs(const QByteArray& first, const QByteArray& second, int second_pages) {
    try {
        QPDF merged;
        merged.setSuppressWarnings(true);
        // A damaged document throws here instead of being repaired, possibly with pages lost.
        merged.setAttemptRecovery(false);
        merged.processMemoryFile("first part", first.constData(),
                                 static_cast<std::size_t>(first.size()));
        // Must live until write(), since copied pages can still read their streams from it.
        QPDF tail;
        tail.setSuppressWarnings(true);
        tail.setAttemptRecovery(false);
        tail.processMemoryFile("second part", second.constData(),
                               static_cast<std::size_t>(second.size()));
        std::vector<QPDFPageObjectHelper> tail_pages = QPDFPageDocumentHelper(tail).getAllPages();
        // With 7 pages expected, a part of 6 is refused before anything is appended.
        if (tail_pages.size() != static_cast<std::size_t>(second_pages))
            throw std::runtime_error("cannot merge PDF documents: the second has " +
                                     std::to_string(tail_pages.size()) + " pages, not " +
                                     std::to_string(second_pages));
        QPDFPageDocumentHelper pages(merged);
        // False appends at the end, which keeps the page order.
        for (QPDFPageObjectHelper& page : tail_pages)
            pages.addPage(page, false);  // copies the page and what it uses

        QPDFWriter writer(merged);
        writer.setOutputMemory();
        writer.setCompressStreams(false);  // as they are: compressed content, plain text maps
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setObjectStreamMode(qpdf_o_disable);
        writer.setDeterministicID(true);  // the same pages give the same bytes
        writer.write();
        const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(out->getBuffer()),
                          static_cast<qsizetype>(out->getSize()));
    } catch (const std::runtime_error&) {
        // qpdf's own QPDFExc is a runtime_error, so it passes unchanged; others are converted
        // below.
        throw;
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("cannot merge PDF documents: ") + e.what());
    }
}

#else

bool can_merge_pdfs() {
    return false;
}

// render_report doesn't get here, as helper_share returns 0 when can_merge_pdfs is false.
QByteArray merge_pdfs(const QByteArray&, const QByteArray&, int) {
    throw std::runtime_error("this build cannot merge PDF documents");
}

#endif

}  // namespace nivaro::reports
