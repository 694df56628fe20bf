// The client of TallyPrime's XML server: one POST per connection, answers read
// back as text, and the two read requests (current company, ledger list).
#include "internal.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

namespace tally_export {

namespace {

QString connect_message(const QString& host, int port)
{
    return QStringLiteral(
               "Could not connect to TallyPrime. Open TallyPrime, enable the local server/ODBC port, and "
               "check host %1 port %2. %3")
        .arg(host, QString::number(port), _tally_screen_hint());
}

// TallyPrime (or whatever listens on its port) answered, but with an HTTP
// error: saying "could not connect" would send the user looking in the wrong place.
QString status_message(int status)
{
    return QStringLiteral("TallyPrime answered with HTTP status %1 instead of a result. %2")
        .arg(QString::number(status), _tally_screen_hint());
}

QString timeout_message(std::chrono::milliseconds timeout)
{
    return QStringLiteral("TallyPrime did not finish importing within %1 seconds. Use smaller batches. %2")
        .arg(_tally_seconds_text(timeout), _tally_screen_hint());
}

bool is_response_timeout(const TallyError& error)
{
    return error.message().contains(QLatin1String("did not finish importing"));
}

// The body of an HTTP/1.1 answer as it arrives: framed by Content-Length, by
// chunks, or by the end of the connection.
class HttpAnswer
{
  public:
    // Feeds the bytes read so far; true once the answer is complete. Called
    // after every read, so it looks at the bytes without copying them: a
    // copy per read made a large answer cost the square of its size.
    bool complete(const QByteArray& received, bool closed)
    {
        const QByteArrayView data = QByteArrayView(received).sliced(qMin(m_skip, received.size()));
        if (m_header_end < 0) {
            // Servers that end their lines with LF alone are read as well.
            const qsizetype crlf = data.indexOf("\r\n\r\n");
            const qsizetype lf = data.indexOf("\n\n");
            if (crlf < 0 && lf < 0)
                return false;
            if (lf >= 0 && (crlf < 0 || lf < crlf)) {
                m_header_end = lf;
                m_separator = 2;
            } else {
                m_header_end = crlf;
                m_separator = 4;
            }
            read_header(data.first(m_header_end).toByteArray());
            if (m_status >= 100 && m_status < 200) {
                // An interim answer ("100 Continue") precedes the real one.
                m_skip += m_header_end + m_separator;
                m_header_end = -1;
                m_status = 0;
                return complete(received, closed);
            }
        }
        const QByteArrayView rest = data.sliced(m_header_end + m_separator);
        if (m_chunked) {
            // The last chunk and the trailers end with a blank line; until
            // the bytes end with one, the answer cannot be complete.
            if (!closed && !rest.endsWith("\n\n") && !rest.endsWith("\n\r\n"))
                return false;
            return dechunk(rest);
        }
        if (m_content_length >= 0) {
            if (rest.size() < m_content_length)
                return false;
            m_body = rest.first(m_content_length).toByteArray();
            return true;
        }
        if (closed)
            m_body = rest.toByteArray();
        return closed;
    }
    bool has_status() const { return m_status != 0; }
    // The body size the header announces; -1 when it announces none.
    qint64 announced_length() const { return m_content_length; }
    int status() const { return m_status; }
    const QByteArray& body() const { return m_body; }

  private:
    void read_header(const QByteArray& header)
    {
        const QList<QByteArray> lines = header.split('\n');
        const QList<QByteArray> status_line = lines.value(0).trimmed().split(' ');
        bool ok = false;
        m_status = status_line.value(1).toInt(&ok);
        if (!ok)
            m_status = -1;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length")
                m_content_length = value.toLongLong();
            else if (name == "transfer-encoding" && value.toLower().contains("chunked"))
                m_chunked = true;
        }
    }

    bool dechunk(QByteArrayView data)
    {
        QByteArray body;
        qsizetype at = 0;
        for (;;) {
            const qsizetype line_end = data.indexOf('\n', at);
            if (line_end < 0)
                return false;
            bool ok = false;
            const qsizetype size = data.sliced(at, line_end - at)
                                       .toByteArray()
                                       .split(';')
                                       .value(0)
                                       .trimmed()
                                       .toLongLong(&ok, 16);
            if (!ok || size < 0)
                return false;
            at = line_end + 1;
            if (size == 0) {
                m_body = body;
                return true;
            }
            if (data.size() < at + size + 1)
                return false;
            body += data.sliced(at, size);
            at += size;
            // The chunk's line end: CR LF, or LF alone.
            if (data.at(at) == '\r')
                ++at;
            if (data.size() <= at)
                return false;
            ++at;
        }
    }

    qsizetype m_header_end = -1;
    qsizetype m_separator = 4; // the blank line after the header: CR LF CR LF, or LF LF
    qsizetype m_skip = 0;
    int m_status = 0;
    qint64 m_content_length = -1;
    bool m_chunked = false;
    QByteArray m_body;
};

QStringList unique_nonempty(const QStringList& names)
{
    QStringList result;
    for (const QString& name : names) {
        if (!name.isEmpty() && !result.contains(name))
            result.append(name);
    }
    return result;
}

// The names in an answer: the NAME attribute (or NAME child) of every element
// whose tag ends with `kind`, then, when allowed and nothing was found, the text
// of every element whose tag ends with NAME. Answers that are not XML are
// scanned as raw text, undecoded.
QStringList parse_names(const QString& response, QLatin1String kind, bool name_fallback)
{
    if (response.isEmpty())
        return {};
    QStringList names;
    if (const auto elements = _parse_xml(response)) {
        for (const XmlElement& element : *elements) {
            if (!element.tag.toUpper().endsWith(kind))
                continue;
            QString name = element.attributes.value(QLatin1String("NAME")).toString();
            if (name.isEmpty()) {
                for (std::size_t child : element.children) {
                    if ((*elements)[child].tag == QLatin1String("NAME")) {
                        name = (*elements)[child].text;
                        break;
                    }
                }
            }
            if (!name.isEmpty())
                names.append(name.trimmed());
        }
        if (names.isEmpty() && name_fallback) {
            for (const XmlElement& element : *elements) {
                if (element.tag.toUpper().endsWith(QLatin1String("NAME")) && !element.text.isEmpty())
                    names.append(element.text.trimmed());
            }
        }
        return unique_nonempty(names);
    }

    static const QRegularExpression company_attribute(QStringLiteral("<COMPANY[^>]*NAME=\"([^\"]+)\""),
                                                      QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ledger_attribute(QStringLiteral("<LEDGER[^>]*NAME=\"([^\"]+)\""),
                                                     QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression name_text(QStringLiteral("<NAME(?:\\s[^>]*)?>([^<]+)</NAME>"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression& attribute =
        kind == QLatin1String("COMPANY") ? company_attribute : ledger_attribute;
    for (auto it = attribute.globalMatch(response); it.hasNext();)
        names.append(it.next().captured(1));
    for (auto it = name_text.globalMatch(response); it.hasNext();)
        names.append(it.next().captured(1));
    return unique_nonempty(names);
}

} // namespace

QString _tally_screen_hint()
{
    return QStringLiteral("Keep TallyPrime open on Gateway/normal screen, then try again.");
}

QString _tally_seconds_text(std::chrono::milliseconds timeout)
{
    const qint64 ms = qMax<qint64>(timeout.count(), 0);
    if (ms % 1000 == 0)
        return QString::number(ms / 1000);
    // Tests wait fractions of a second; the message says so in seconds.
    return QString::number(static_cast<double>(ms) / 1000.0, 'f', 3)
        .remove(QRegularExpression(QStringLiteral("0+$")));
}

QString send_to_tally(const QString& xml, const QString& host, int port, int timeout)
{
    return send_to_tally(xml, host, port, std::chrono::seconds(qMax(timeout, 0)));
}

// HTTP/1.1 written by hand over a socket, not QNetworkAccessManager: Qt's
// HTTP client (6.4) silently sends a POST again when the connection closes
// before the answer (up to twice; measured against a server that resets after
// reading the request: two imports arrived for one call). An import request
// must reach TallyPrime exactly once, and a broken connection must reach the
// caller as it happened. The framing below covers what TallyPrime's server
// sends (Content-Length, chunked, until close, an interim 100).
QString send_to_tally(const QString& xml, const QString& host, int port, std::chrono::milliseconds timeout)
{
    const int wait_ms =
        static_cast<int>(std::clamp<qint64>(timeout.count(), 0, std::numeric_limits<int>::max()));
    const QByteArray body = xml.toUtf8();
    QByteArray request = "POST / HTTP/1.1\r\nHost: " + host.toUtf8() + ':' + QByteArray::number(port) +
                         "\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size()) +
                         "\r\nConnection: close\r\n\r\n";
    request += body;

    // One deadline for the whole request: a server that trickles its answer a
    // byte at a time must not hold the posting for longer than the time-out.
    const QDeadlineTimer deadline(wait_ms);
    const auto remaining = [&deadline] {
        return static_cast<int>(qMax<qint64>(deadline.remainingTime(), 0));
    };
    QTcpSocket socket;
    socket.connectToHost(host, static_cast<quint16>(port));
    if (!socket.waitForConnected(remaining()))
        throw TallyConnectError(connect_message(host, port));
    socket.write(request);
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired())
            throw TallyError(timeout_message(timeout));
        if (!socket.waitForBytesWritten(remaining()))
            throw TallyTransportError(socket.errorString());
    }

    HttpAnswer answer;
    QByteArray received;
    const auto too_large = [] {
        return TallyError(QStringLiteral("TallyPrime's answer is larger than %1 MB and was not read. %2")
                              .arg(TALLY_ANSWER_LIMIT / (1024 * 1024))
                              .arg(_tally_screen_hint()));
    };
    for (;;) {
        received += socket.readAll();
        if (received.size() > TALLY_ANSWER_LIMIT)
            throw too_large();
        if (answer.complete(received, false))
            break;
        // An answer announced past the limit is refused before it is read.
        if (answer.announced_length() > TALLY_ANSWER_LIMIT)
            throw too_large();
        if (answer.has_status() && (answer.status() < 200 || answer.status() > 299))
            throw TallyError(status_message(answer.status()));
        if (deadline.hasExpired())
            throw TallyError(timeout_message(timeout));
        if (socket.waitForReadyRead(remaining()))
            continue;
        if (socket.error() == QAbstractSocket::SocketTimeoutError || deadline.hasExpired())
            throw TallyError(timeout_message(timeout));
        received += socket.readAll();
        if (answer.complete(received, true))
            break;
        // Closed or reset after the request went out: the transport's own words.
        throw TallyTransportError(socket.errorString());
    }
    socket.abort();
    if (answer.status() < 200 || answer.status() > 299)
        throw TallyError(status_message(answer.status()));

    const QString text = QString::fromUtf8(answer.body());
    if (text.trimmed().isEmpty())
        throw TallyError(
            QStringLiteral("TallyPrime returned an empty response. %1").arg(_tally_screen_hint()));
    return text;
}

bool tally_response_has_error(const QString& response)
{
    if (response.isEmpty())
        return true;
    const QString upper = response.toUpper();
    if (upper.contains(QLatin1String("<LINEERROR>")) || upper.contains(QLatin1String("ERROR:")))
        return true;
    const auto elements = _parse_xml(response);
    if (!elements)
        return false;
    for (std::size_t i = 1; i < elements->size(); ++i) {
        if ((*elements)[i].tag != QLatin1String("ERRORS"))
            continue;
        bool ok = false;
        const qlonglong errors = (*elements)[i].text.trimmed().toLongLong(&ok);
        return ok && errors > 0;
    }
    return false;
}

QString current_company_xml()
{
    return QStringLiteral(
        "<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST><TYPE>Collection</TYPE>"
        "<ID>Corvane Current Company</ID></HEADER><BODY><DESC><TDL><TDLMESSAGE>"
        "<COLLECTION NAME=\"Corvane Current Company\" ISMODIFY=\"No\"><TYPE>Company</TYPE><FETCH>Name</FETCH>"
        "<FILTER>Corvane Only Current Company</FILTER></COLLECTION>"
        "<SYSTEM TYPE=\"Formulae\" NAME=\"Corvane Only Current Company\">$Name = $$CurrentCompany</SYSTEM>"
        "</TDLMESSAGE></TDL></DESC></BODY></ENVELOPE>");
}

namespace {

// <SVCURRENTCOMPANY>…</SVCURRENTCOMPANY>, when a company is named.
void company_variable(XmlWriter& out, const QString& company)
{
    if (!company.isEmpty())
        out.element(u"SVCURRENTCOMPANY", company);
}

} // namespace

QString ledger_list_xml(const QString& company)
{
    XmlWriter out;
    out.markup(u"<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST>"
               u"<TYPE>Collection</TYPE><ID>Corvane Ledger List</ID></HEADER><BODY><DESC>");
    if (!company.isEmpty()) {
        out.markup(u"<STATICVARIABLES>");
        company_variable(out, company);
        out.markup(u"</STATICVARIABLES>");
    }
    out.markup(u"<TDL><TDLMESSAGE><COLLECTION NAME=\"Corvane Ledger List\" ISMODIFY=\"No\">"
               u"<TYPE>Ledger</TYPE><FETCH>Name,Parent</FETCH></COLLECTION></TDLMESSAGE></TDL>"
               u"</DESC></BODY></ENVELOPE>");
    return out.take();
}

QString _bank_vouchers_xml(const QString& company, const QString& bank_ledger, const QString& from,
                           const QString& to)
{
    XmlWriter out;
    out.markup(
        u"<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST>"
        u"<TYPE>Collection</TYPE><ID>Corvane Bank Vouchers</ID></HEADER><BODY><DESC><STATICVARIABLES>");
    company_variable(out, company);
    out.markup(u"<SVFROMDATE TYPE=\"Date\">");
    out.text(from);
    out.markup(u"</SVFROMDATE><SVTODATE TYPE=\"Date\">");
    out.text(to);
    out.markup(u"</SVTODATE></STATICVARIABLES>"
               u"<TDL><TDLMESSAGE><COLLECTION NAME=\"Corvane Bank Vouchers\" ISMODIFY=\"No\">"
               u"<TYPE>Vouchers : Ledger</TYPE>");
    out.element(u"CHILDOF", bank_ledger);
    out.markup(u"<FETCH>GUID,Date,VoucherTypeName,Reference,Narration,AllLedgerEntries</FETCH>"
               u"</COLLECTION></TDLMESSAGE></TDL></DESC></BODY></ENVELOPE>");
    return out.take();
}

QString _master_names_xml(const QString& company, QStringView type)
{
    XmlWriter out;
    out.markup(u"<ENVELOPE><HEADER><VERSION>1</VERSION><TALLYREQUEST>Export</TALLYREQUEST>"
               u"<TYPE>Collection</TYPE><ID>Corvane Master Names</ID></HEADER><BODY><DESC>");
    if (!company.isEmpty()) {
        out.markup(u"<STATICVARIABLES>");
        company_variable(out, company);
        out.markup(u"</STATICVARIABLES>");
    }
    out.markup(u"<TDL><TDLMESSAGE><COLLECTION NAME=\"Corvane Master Names\" ISMODIFY=\"No\">");
    out.element(u"TYPE", type);
    out.markup(u"<FETCH>Name</FETCH></COLLECTION></TDLMESSAGE></TDL></DESC></BODY></ENVELOPE>");
    return out.take();
}

std::optional<QStringList> _parse_master_names(const QString& response, QStringView type, QString* error)
{
    const auto fail = [error](const QString& message) -> std::optional<QStringList> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    const auto elements = _parse_xml(response);
    if (!elements || elements->front().tag.compare(QLatin1String("ENVELOPE"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("The answer is not TallyPrime's XML (it begins \"%1\").")
                        .arg(_answer_opening(response)));
    const QStringList line_errors = _line_error_texts(*elements);
    if (!line_errors.isEmpty())
        return fail(line_errors.join(QLatin1Char(' ')));
    QStringList names;
    for (const XmlElement& element : *elements) {
        if (element.tag.compare(type, Qt::CaseInsensitive) != 0)
            continue;
        QString name = element.attributes.value(QLatin1String("NAME")).toString().trimmed();
        for (std::size_t child : element.children) {
            if (name.isEmpty() &&
                (*elements)[child].tag.compare(QLatin1String("NAME"), Qt::CaseInsensitive) == 0)
                name = (*elements)[child].text.trimmed();
        }
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QString _answer_opening(const QString& response)
{
    constexpr qsizetype shown = 60;
    const QString opening = response.left(4 * shown).simplified();
    return opening.size() > shown ? opening.left(shown) + QStringLiteral("...") : opening;
}

std::optional<std::vector<ExistingVoucher>> _parse_bank_vouchers(const QString& response,
                                                                 const QString& bank_ledger, QString* error)
{
    const auto fail = [error](const QString& message) -> std::optional<std::vector<ExistingVoucher>> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    std::vector<ExistingVoucher> vouchers;
    std::vector<QString> open; // tags from the root down
    QString entry_ledger;
    qint64 entry_paise = 0;
    bool entry_amount = false;
    qint64 counter_paise = 0; // the largest counter entry of the voucher so far
    QStringList line_errors;
    QXmlStreamReader reader(response);
    reader.setNamespaceProcessing(false);
    const auto parent = [&open]() { return open.size() >= 2 ? open[open.size() - 2] : QString(); };
    bool envelope = false;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString tag = reader.qualifiedName().toString().toUpper();
            // A proxy's or another server's page on TallyPrime's port can be
            // well-formed markup holding no voucher; read as "none in the
            // books" it would teach nothing and let duplicates through.
            if (open.empty() && tag != QLatin1String("ENVELOPE"))
                return fail(QStringLiteral("The answer is not TallyPrime's XML (it begins \"%1\").")
                                .arg(_answer_opening(response)));
            envelope = true;
            open.push_back(tag);
            if (tag == QLatin1String("VOUCHER")) {
                vouchers.emplace_back();
                counter_paise = 0;
            } else if (tag == QLatin1String("ALLLEDGERENTRIES.LIST") ||
                       tag == QLatin1String("LEDGERENTRIES.LIST")) {
                entry_ledger.clear();
                entry_paise = 0;
                entry_amount = false;
            } else if (tag == QLatin1String("LINEERROR")) {
                line_errors.append(reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed());
                open.pop_back();
            } else if (!vouchers.empty() && (parent() == QLatin1String("VOUCHER") ||
                                             parent().endsWith(QLatin1String("LEDGERENTRIES.LIST")))) {
                const bool in_entry = parent() != QLatin1String("VOUCHER");
                if (tag == QLatin1String("DATE") && !in_entry) {
                    vouchers.back().date =
                        reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                    open.pop_back();
                } else if (tag == QLatin1String("REFERENCE") && !in_entry) {
                    vouchers.back().reference =
                        reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                    open.pop_back();
                } else if (tag == QLatin1String("NARRATION") && !in_entry) {
                    vouchers.back().narration =
                        reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                    open.pop_back();
                } else if (tag == QLatin1String("LEDGERNAME") && in_entry) {
                    entry_ledger = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                    open.pop_back();
                } else if (tag == QLatin1String("AMOUNT") && in_entry) {
                    bool ok = false;
                    const double amount =
                        reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed().toDouble(&ok);
                    entry_amount = ok && std::isfinite(amount) && std::fabs(amount) < 1e15;
                    entry_paise = entry_amount ? std::llround(amount * 100.0) : 0;
                    open.pop_back();
                }
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QString tag = open.empty() ? QString() : open.back();
            if ((tag == QLatin1String("ALLLEDGERENTRIES.LIST") ||
                 tag == QLatin1String("LEDGERENTRIES.LIST")) &&
                !vouchers.empty() && entry_amount) {
                if (entry_ledger.compare(bank_ledger, Qt::CaseInsensitive) == 0) {
                    vouchers.back().bank_paise += entry_paise;
                } else if (!entry_ledger.isEmpty() && std::llabs(entry_paise) >= counter_paise) {
                    // A voucher split over several ledgers is learned as its
                    // largest; ties go to the later entry, as good as any.
                    counter_paise = std::llabs(entry_paise);
                    vouchers.back().counter_ledger = entry_ledger;
                }
            }
            if (!open.empty())
                open.pop_back();
        }
    }
    if (reader.hasError())
        return fail(
            QStringLiteral("TallyPrime's answer is not readable XML (%1).").arg(reader.errorString()));
    if (!line_errors.isEmpty())
        return fail(line_errors.join(QLatin1Char(' ')));
    if (!envelope)
        return fail(QStringLiteral("The answer is not TallyPrime's XML (it begins \"%1\").")
                        .arg(_answer_opening(response)));
    return vouchers;
}

std::vector<TallyLedger> parse_ledgers(const QString& response)
{
    // The names are the ones parse_ledger_names reads, in the same order,
    // each with its group where the answer gives one.
    std::vector<TallyLedger> ledgers;
    const auto elements = _parse_xml(response);
    if (!elements) {
        for (const QString& name : parse_ledger_names(response))
            ledgers.push_back({name, QString()});
        return ledgers;
    }
    QSet<QString> seen;
    for (const XmlElement& element : *elements) {
        if (!element.tag.toUpper().endsWith(QLatin1String("LEDGER")))
            continue;
        TallyLedger ledger;
        ledger.name = element.attributes.value(QLatin1String("NAME")).toString();
        for (std::size_t child : element.children) {
            const XmlElement& field = (*elements)[child];
            if (field.tag.toUpper() == QLatin1String("PARENT"))
                ledger.parent = field.text.trimmed();
            else if (ledger.name.isEmpty() && field.tag == QLatin1String("NAME"))
                ledger.name = field.text;
        }
        ledger.name = ledger.name.trimmed();
        if (!ledger.name.isEmpty() && !seen.contains(ledger.name)) {
            seen.insert(ledger.name);
            ledgers.push_back(ledger);
        }
    }
    return ledgers;
}

QStringList contra_ledger_names(const std::vector<TallyLedger>& ledgers)
{
    QStringList names;
    for (const TallyLedger& ledger : ledgers) {
        if (ledger.parent.compare(QLatin1String("Cash-in-Hand"), Qt::CaseInsensitive) == 0 ||
            ledger.parent.compare(QLatin1String("Bank Accounts"), Qt::CaseInsensitive) == 0)
            names.append(ledger.name);
    }
    return names;
}

namespace {

// TallyPrime's answer to the ledger list request, with the list's own
// time-out message.
QString ledger_list_answer(const QString& host, int port, std::chrono::milliseconds timeout,
                           const QString& company)
{
    try {
        return send_to_tally(ledger_list_xml(company), host, port, timeout);
    } catch (const TallyError& error) {
        if (is_response_timeout(error))
            throw TallyError(
                QStringLiteral("TallyPrime did not finish loading the ledger list within %1 seconds. %2")
                    .arg(_tally_seconds_text(timeout), _tally_screen_hint()));
        throw;
    }
}

} // namespace

std::vector<TallyLedger> fetch_tally_ledgers(const QString& host, int port, std::chrono::milliseconds timeout,
                                             const QString& company)
{
    return parse_ledgers(ledger_list_answer(host, port, timeout, company));
}

QStringList parse_company_names(const QString& response)
{
    return parse_names(response, QLatin1String("COMPANY"), true);
}

QStringList parse_ledger_names(const QString& response)
{
    return parse_names(response, QLatin1String("LEDGER"), false);
}

QStringList fetch_tally_companies(const QString& host, int port, int timeout)
{
    return fetch_tally_companies(host, port, std::chrono::seconds(qMax(timeout, 0)));
}

QStringList fetch_tally_companies(const QString& host, int port, std::chrono::milliseconds timeout)
{
    QString response;
    try {
        response = send_to_tally(current_company_xml(), host, port, timeout);
    } catch (const TallyConnectError&) {
        throw; // nothing listens: "could not connect" says where to look
    } catch (const TallyError& error) {
        if (is_response_timeout(error))
            throw TallyError(
                QStringLiteral(
                    "TallyPrime did not finish reading the local current company within %1 seconds. %2")
                    .arg(_tally_seconds_text(timeout), _tally_screen_hint()));
        throw TallyError(QStringLiteral("Could not read the company currently open in this local TallyPrime. "
                                        "Open the required company on this "
                                        "PC, keep TallyPrime on Gateway/normal screen, and refresh again."));
    }
    const QStringList names = parse_company_names(response);
    if (!names.isEmpty())
        return {names.first()};
    throw TallyError(QStringLiteral(
        "TallyPrime did not return a local current company. Open the required company on this PC and refresh "
        "again. The app will not select another multi-user/network company automatically."));
}

QStringList fetch_tally_ledgers_xml(const QString& host, int port, int timeout, const QString& company)
{
    return fetch_tally_ledgers_xml(host, port, std::chrono::seconds(qMax(timeout, 0)), company);
}

QStringList fetch_tally_ledgers_xml(const QString& host, int port, std::chrono::milliseconds timeout,
                                    const QString& company)
{
    return parse_ledger_names(ledger_list_answer(host, port, timeout, company));
}

} // namespace tally_export
