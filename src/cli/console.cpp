// The terminal side of corvane-cli: writing to its streams, file names as
// they were typed, and asking for a PDF's password.
#include "cli_internal.h"

#include <QFileDevice>
#include <cstdio>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace cli {

void write(QIODevice& device, const QString& text)
{
    device.write(text.toUtf8());
}

void write_now(QIODevice& device, const QString& text)
{
    write(device, text);
    if (auto* file = qobject_cast<QFileDevice*>(&device))
        file->flush();
}

QString shown(const QString& path)
{
    QString out;
    out.reserve(path.size());
    for (const QChar c : path) {
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            out += QStringLiteral("\\x") + QString::number(c.unicode() - 0xDC00, 16).toUpper();
        else
            out += c;
    }
    return out;
}

bool name_is_undecodable(const QString& path)
{
    for (const QChar c : path) {
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            return true;
    }
    return false;
}

QString undecodable_name_error()
{
    // Such a name cannot be handed to the file system through Qt intact.
    return QStringLiteral("The file name is not valid UTF-8; rename the file and try again.");
}

document_text::StatusCallback status_lines(QIODevice& err, const QString& name)
{
    return [&err, name](const QString& message) {
        write_now(err, QStringLiteral("%1: %2\n").arg(name, message));
    };
}

std::function<void(const QString&)> posting_status_lines(QIODevice& err)
{
    return [&err](const QString& status) { write(err, status + QLatin1Char('\n')); };
}

std::function<void(int, int, const QString&)> posting_progress_lines(QIODevice& err)
{
    return [&err](int posted, int total, const QString& label) {
        write(err, tally_export::post_progress_text(posted, total, label) + QLatin1Char('\n'));
    };
}

bool stdin_is_terminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

std::optional<QString> prompt_password(QIODevice& err, const QString& file_name)
{
    write_now(err, QStringLiteral("Password for %1: ").arg(file_name));
#ifdef Q_OS_WIN
    HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool restore = GetConsoleMode(console, &mode);
    if (restore)
        SetConsoleMode(console, mode & ~DWORD(ENABLE_ECHO_INPUT));
#else
    termios saved{};
    const bool restore = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (restore) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
#endif
    QByteArray line;
    bool got_line = false;
    for (int c = std::fgetc(stdin); c != EOF; c = std::fgetc(stdin)) {
        got_line = true;
        if (c == '\n')
            break;
        line.append(char(c));
    }
#ifdef Q_OS_WIN
    if (restore)
        SetConsoleMode(console, mode);
#else
    if (restore)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
#endif
    write(err, QStringLiteral("\n"));
    if (!got_line)
        return std::nullopt;
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromLocal8Bit(line);
}

std::optional<ReadError> read_with_password(QIODevice& err, const QString& name,
                                            std::optional<QString> password,
                                            const std::function<void(const std::optional<QString>&)>& read)
{
    for (;;) {
        try {
            read(password);
            return std::nullopt;
        } catch (const core::PdfPasswordRequired& error) {
            if (!password && stdin_is_terminal()) {
                password = prompt_password(err, name);
                if (password)
                    continue;
            }
            return ReadError{error.message()};
        } catch (const core::UserError& error) {
            return ReadError{error.message()};
        } catch (const std::exception& error) {
            return ReadError{
                QStringLiteral("Cannot read %1: %2").arg(name, QString::fromLocal8Bit(error.what())), true};
        }
    }
}

} // namespace cli
