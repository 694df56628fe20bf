// corvane-cli's front door: which command runs, and how a TallyPrime
// command's failures become exit statuses. The commands live in
// statement_commands.cpp, tally_commands.cpp and invoice_commands.cpp.
#include "cli/cli.h"
#include "cli_internal.h"
#include "core/error_text.h"
#include "corvane/version.h"
#include "document_text/pdf_text.h"

namespace cli {

namespace {

// Runs one TallyPrime command; usage errors exit 2, every other failure 1.
int run_tally_command(int (*command)(const QStringList&, QIODevice&, QIODevice&), const QString& name,
                      const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    for (const QString& arg : arguments) {
        if (arg == QLatin1String("--"))
            break;
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help"))
            return write_usage(out);
    }
    try {
        return command(arguments, out, err);
    } catch (const UsageError& error) {
        return usage_error(err, QStringLiteral("%1: %2").arg(name, core::error_text(error)));
    } catch (const std::exception& error) {
        write(err, core::error_text(error) + QLatin1Char('\n'));
        return 1;
    }
}

int run_command(const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    if (arguments.isEmpty())
        return usage_error(err, QStringLiteral("no command given"));
    const QString& command = arguments.first();
    if (command == QLatin1String("-h") || command == QLatin1String("--help") ||
        command == QLatin1String("help"))
        return write_usage(out);
    if (command == QLatin1String("--version") || command == QLatin1String("version")) {
        write(out, QStringLiteral("corvane-cli %1\n").arg(QLatin1String(CORVANE_VERSION)));
        return 0;
    }
    if (command == QLatin1String("parse"))
        return run_parse(arguments.mid(1), out, err);
    if (command == QLatin1String("text"))
        return run_text(arguments.mid(1), out, err);
    if (command == QLatin1String("tally-xml"))
        return run_tally_command(run_tally_xml, command, arguments.mid(1), out, err);
    if (command == QLatin1String("post"))
        return run_tally_command(run_post, command, arguments.mid(1), out, err);
    if (command == QLatin1String("companies"))
        return run_tally_command(run_companies, command, arguments.mid(1), out, err);
    if (command == QLatin1String("ledgers"))
        return run_tally_command(run_ledgers, command, arguments.mid(1), out, err);
    if (command == QLatin1String("invoice"))
        return run_invoice(arguments.mid(1), out, err);
    if (command == QLatin1String("invoice-xml"))
        return run_tally_command(run_invoice_xml, command, arguments.mid(1), out, err);
    if (command == QLatin1String("invoice-post"))
        return run_tally_command(run_invoice_post, command, arguments.mid(1), out, err);
    return usage_error(err, QStringLiteral("unknown command '%1'").arg(command));
}

} // namespace

int run(const QStringList& arguments, QIODevice& out, QIODevice& err)
{
    // A damaged PDF can make the PDF reader complain millions of times; the
    // complaints are counted (document_text) and said here in one line.
    const qint64 warnings_before = document_text::pdf_reader_warning_count();
    const int status = run_command(arguments, out, err);
    const QString warnings =
        document_text::pdf_reader_warnings_text(document_text::pdf_reader_warning_count() - warnings_before);
    if (!warnings.isEmpty())
        write(err, warnings + QStringLiteral(".\n"));
    return status;
}

} // namespace cli
