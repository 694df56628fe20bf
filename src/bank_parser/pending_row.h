// The pending-row idiom that line parsers share: a line that starts with a
// date opens a row, following lines join it, and the row is flushed at the
// next date, at a footer or at the end. Lines that look like narration and
// stand outside a row are kept in a small lead buffer, because OCR and some
// layouts print the first words of a row above its date.
#pragma once

#include "internal.h"

#include <functional>

namespace bank_parser {

class PendingRow
{
  public:
    static constexpr int kMaxLeadLines = 3;

    bool is_open() const { return !m_date.isNull(); }
    const QString& date() const { return m_date; }
    const QStringList& parts() const { return m_parts; }
    bool started_with_lead() const { return m_started_with_lead; }
    bool has_lead() const { return !m_lead.isEmpty(); }

    // Opens a row at `date`; the lead buffer's lines come first, then
    // `first_text`. Empty parts are left out and the buffer is emptied.
    void open(const QString& date, const QString& first_text)
    {
        m_date = date;
        m_started_with_lead = !m_lead.isEmpty();
        m_parts.clear();
        for (const QString& lead : std::as_const(m_lead))
            append(lead);
        append(first_text);
        m_lead.clear();
    }

    void append(const QString& text)
    {
        if (!text.isEmpty())
            m_parts.append(text);
    }

    // Offers a line to the lead buffer; it is kept only when it passes `is_lead`.
    void add_lead(const QString& line, const std::function<bool(const QString&)>& is_lead)
    {
        if (!is_lead(line))
            return;
        m_lead.append(line);
        while (m_lead.size() > kMaxLeadLines)
            m_lead.removeFirst();
    }

    // Empties the lead buffer: a heading between lead lines and the next date
    // line means they were not that row's narration.
    void clear_lead() { m_lead.clear(); }

    // How much of the next row's joined text the lead buffer will take: its
    // lines and a blank after each (the buffer keeps no empty lines).
    qsizetype lead_text_size() const
    {
        qsizetype size = 0;
        for (const QString& lead : m_lead)
            size += lead.size() + 1;
        return size;
    }

    QString joined() const { return m_parts.join(QLatin1Char(' ')); }

    // A transaction amount and a balance are both present.
    bool has_amounts() const
    {
        if (!is_open())
            return false;
        auto it = DECIMAL_AMOUNT_PATTERN.globalMatch(joined());
        int found = 0;
        while (it.hasNext() && found < 2) {
            it.next();
            ++found;
        }
        return found >= 2;
    }

    // Hands the row to `make` (when one is open) and empties it in every case.
    // The lead buffer survives flushes: lead lines seen before a page footer
    // still open the first row after it.
    template <typename Make> void flush(Make&& make)
    {
        if (is_open())
            make(m_date, joined());
        m_date = QString();
        m_parts.clear();
        m_started_with_lead = false;
    }

  private:
    QString m_date; // null while no row is open
    QStringList m_parts;
    QStringList m_lead;
    bool m_started_with_lead = false;
};

} // namespace bank_parser
