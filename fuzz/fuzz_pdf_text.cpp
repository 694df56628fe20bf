// Statement PDFs: fuzzed PDF bytes through the unlocking and text-layer
// readers (OCR off). Bad input may only end in a UserError (a password
// request included) with the user's message.
#include "document_text/pdf_text.h"
#include "fuzz_input_file.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // Poppler reports every repair it makes through Qt's messages; millions
    // of them would only slow the run.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        document_text::extract_pdf_text(fuzz_input_file(data, size, QStringLiteral(".pdf")), false);
    } catch (const core::UserError& error) {
        if (error.message().isEmpty())
            std::abort();
    }
    return 0;
}
