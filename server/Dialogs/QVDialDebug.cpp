/*
 * Shows the log's output in a text view for as long as the window is visible. Showing the window,
 * changing a field and pressing the clear button all end in ApplyFilter, which attaches m_pending
 * to the logger with the current settings; hiding ends in Detach. In between, a timer carries the
 * gathered text from m_pending to the view.
 */
#include "Dialogs/QVDialDebug.h"

#include "Toolkit/Form.h"
#include "Toolkit/Icons.h"

#include <QFontDatabase>

using namespace std::chrono_literals;

CQVDialDebug::CQVDialDebug(QWidget* parent) : CQVDialog("Messages", parent)
{
    setWindowIcon(GetIcon("debug"));
    const auto apply = [this] { ApplyFilter(); };

    Form form(this);
    Form group = form.AddGroup("Messages");
    Form filters = group.AddRow();
    m_level = filters.AddNameCombo("level", "Verbosité :", apply);
    m_category = filters.AddNameCombo("category", "Type :", apply);
    m_filter = filters.AddEdit("filter", "Filtre :", apply);
    // Clearing is the same as applying unchanged filters: ApplyFilter empties the buffer and the
    // view, then attaches again.
    filters.AddButton("clear", "Effacer", apply);
    m_view = group.Add<CQVMultiLineEdit>("lines", {});
    form.AddButtonRow().AddButton("close", "Fermer", [this] { accept(); })->setDefault(true);

    m_view->setReadOnly(true);
    m_view->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Beyond kMaxLines the view drops its oldest lines, so a window left open does not grow
    // without end.
    m_view->setMaximumBlockCount(kMaxLines);
    m_view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    for (const LogLevel level : {LogLevel::Error, LogLevel::Warning, LogLevel::Info, LogLevel::Debug})
        m_level->AddItem(CQVDebug::GetLevelName(level), static_cast<int64_t>(level));
    for (const std::string& category : CQVDebug::Instance().GetCategories())
        m_category->AddItem(category);

    m_timer = StartTimer(this, 200ms, [this] { OnTimer(); });
    // Nothing is attached before the first showEvent, so there is nothing to poll yet.
    m_timer->stop();
    resize(820, 480);
}

void CQVDialDebug::showEvent(QShowEvent* event)
{
    CQVDialog::showEvent(event);
    ApplyFilter();
}

void CQVDialDebug::hideEvent(QHideEvent* event)
{
    CQVDialog::hideEvent(event);
    Detach();
}

void CQVDialDebug::ApplyFilter()
{
    const CQVDebug::TSettings settings{.level = static_cast<uint32_t>(m_level->GetValue()),
                                       .mask = m_category->GetText(),
                                       .filter = m_filter->GetText(),
                                       .displayDate = false};
    // Detached before the buffer and the view are emptied, so that lines picked by the old
    // settings do not mix with the new ones.
    Detach();
    m_pending.Exchange({});
    m_view->clear();
    CQVDebug::Instance().SetViewOutput(true, &m_pending, &settings);
    m_timer->start();
}

void CQVDialDebug::Detach()
{
    CQVDebug::Instance().SetViewOutput(false, nullptr, nullptr);
    m_timer->stop();
}

void CQVDialDebug::OnTimer()
{
    // Exchange takes everything gathered since the last tick and leaves the buffer empty; a tick
    // without lines does not touch the view.
    if (const std::string lines = m_pending.Exchange({}); !lines.empty())
        m_view->AppendText(lines);
}
