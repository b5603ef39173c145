// Every page of the configuration tree, in French, English and German: no text of another language, no French spacing outside
// French, no figure, time or date written as another language writes them, and no label cut off by its column.
#include "DialogFixture.h"
#include "Toolkit/QVGdiImageZoom.h"
#include "Toolkit/QVJpegControl.h"
#include "Toolkit/QVTreeObject.h"
#include "support/RtspCamera.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTimer>
#include <set>
#include <sstream>

namespace
{

using testing::IsEmpty;

// What the fields hold: a text that the page wrote there by itself is in the page's language.
std::vector<QString> CollectFieldTexts(const QWidget& page)
{
    std::vector<QString> texts;
    for (const QWidget* widget : page.findChildren<QWidget*>())
    {
        if (!widget->isVisibleTo(&page) || qobject_cast<const QComboBox*>(widget->parentWidget()))
            continue;
        if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        {
            texts.push_back(edit->text());
            texts.push_back(edit->placeholderText());
        }
        else if (const auto* lines = qobject_cast<const QPlainTextEdit*>(widget))
            texts.push_back(lines->toPlainText());
    }
    return texts;
}

// The rows of lists.
std::vector<QString> CollectListTexts(const QWidget& page)
{
    std::vector<QString> texts;
    for (const QTreeWidget* list : page.findChildren<QTreeWidget*>())
    {
        if (list->isVisibleTo(&page) && list->objectName() != u"tree")
        {
            for (QTreeWidgetItemIterator row(const_cast<QTreeWidget*>(list)); *row; ++row)
                for (int column = 0; column < list->columnCount(); ++column)
                    texts.push_back((*row)->text(column));
        }
    }
    return texts;
}

// The texts that a user reads on the page, as they are shown.
std::vector<QString> CollectShownTexts(const QWidget& page)
{
    std::vector<QString> texts;
    for (const QWidget* widget : page.findChildren<QWidget*>())
    {
        if (!widget->isVisibleTo(&page))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts.push_back(label->text());
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts.push_back(QString(button->text()).remove(u'&'));
        else if (const auto* group = qobject_cast<const QGroupBox*>(widget))
            texts.push_back(group->title());
        else if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        {
            for (int item = 0; item < combo->count(); ++item)
                texts.push_back(combo->itemText(item));
        }
        else if (const auto* list = qobject_cast<const QTreeWidget*>(widget))
        {
            for (int column = 0; column < list->columnCount(); ++column)
                texts.push_back(list->headerItem()->text(column));
        }
        else if (const auto* tabs = qobject_cast<const QTabBar*>(widget))
        {
            for (int tab = 0; tab < tabs->count(); ++tab)
                texts.push_back(tabs->tabText(tab));
        }
        else if (const auto* view = dynamic_cast<const CQVZoomView*>(widget))
            texts.push_back(view->GetText());
        else if (const auto* preview = dynamic_cast<const CQVJpegControl*>(widget))
            texts.push_back(ToQString(preview->GetShownText()));
    }
    return texts;
}

// The previews say what their streams do, and the stream lines give their figures, once the pages' timers have looked. A stream
// that answers gives its figures, and one that is refused says why, between brackets.
void WaitForPreviews(const QWidget& page)
{
    const auto hasSpoken = [&page] {
        for (const QWidget* widget : page.findChildren<QWidget*>())
        {
            if (!widget->isVisibleTo(&page))
                continue;
            if (const auto* view = dynamic_cast<const CQVZoomView*>(widget); view && widget->objectName() == u"preview")
            {
                const auto* figures = page.findChild<QLabel*>(QStringLiteral("status1"));
                if (!view->GetText().contains(u'(') && (!figures || figures->text().isEmpty()))
                    return false;
            }
            else if (const auto* preview = dynamic_cast<const CQVJpegControl*>(widget);
                     preview && (widget->objectName() == u"mask" || widget->objectName() == u"preview"))
            {
                if (!preview->HasPicture() && preview->GetShownText().empty())
                    return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(test::RunUntil(hasSpoken));
}

// Whether the table has the text as French.
bool IsFrenchText(CQVDico& table, std::string_view text)
{
    const size_t rows = table.GetRowCount();
    table.TranslateText(text, CQVDico::kFrench, CQVDico::kFrench); // adds a row for a text that it lacks
    return table.GetRowCount() == rows;
}

// The shown texts that are written in another language than `language`, as the table knows them: French in another language,
// and English in French. A missing translation falls back to English, which the table check reports by itself. A name is data,
// whatever language it was given in.
std::vector<std::string> FindForeignTexts(const std::vector<QString>& texts, int language, const std::set<std::string>& names)
{
    CQVDico table;
    EXPECT_TRUE(table.Load());
    std::vector<std::string> foreign;
    for (const QString& shown : texts)
    {
        const std::string text = FromQString(shown);
        const std::string core(CQVDico::StripAffixes(text));
        if (core.empty() || names.contains(text))
            continue;
        const bool isForeign =
            language == CQVDico::kFrench
                ? table.TranslateText(core, CQVDico::kEnglish, CQVDico::kFrench) != core && !IsFrenchText(table, core)
                : IsFrenchText(table, core) && table.TranslateText(core, CQVDico::kFrench, language) != core &&
                      table.TranslateText(core, language, CQVDico::kFrench) == core;
        if (isForeign)
            foreign.push_back(text);
    }
    return foreign;
}

// English and German write "Port:", "[1; 65535]" and "a, b". Names are data, whatever language they were given in.
std::vector<std::string> FindFrenchSpacing(const std::vector<QString>& texts, const std::set<std::string>& names)
{
    static const QRegularExpression spaced(QStringLiteral("\\S [:;,](\\s|$)"));
    std::vector<std::string> found;
    for (const QString& text : texts)
    {
        QString words = text;
        for (const std::string& name : names)
        {
            if (!name.empty()) // an empty one would be found between every two letters
                words.replace(ToQString(name), QStringLiteral("name"));
        }
        if (spaced.match(words).hasMatch())
            found.push_back(FromQString(text));
    }
    return found;
}

// Figures with a unit, times to the millisecond, coordinates and dates: each language has one decimal sign and one form of a day.
// Bit rates count in thousands, written "kb/s".
std::vector<std::string> FindForeignFigures(const std::vector<QString>& texts, int language)
{
    static const QRegularExpression decimal(
        QStringLiteral("(?:\\b\\d+([.,])\\d+ "
                       "?(?:[kKMGT]?(?:b/s|o|B)|Fps)\\b)|(?:\\d\\d:\\d\\d:\\d\\d([.,])\\d{3}\\b)|(?:\\b[PTZ]=-?\\d+([.,])\\d)"));
    static const QRegularExpression day(QStringLiteral("\\b\\d\\d([./-])\\d\\d\\1\\d{4}\\b"));
    static const QRegularExpression kilo(QStringLiteral("\\bKb/s\\b"));
    const TTypography& typography = CQVDico::kTypography[static_cast<size_t>(language)];
    const QChar dayMark = QChar::fromLatin1(typography.dayPattern[2]);
    std::vector<std::string> found;
    for (const QString& text : texts)
    {
        bool foreign = kilo.match(text).hasMatch();
        for (auto match = decimal.globalMatch(text); match.hasNext() && !foreign;)
        {
            const QRegularExpressionMatch figure = match.next();
            const QString sign = figure.captured(1) + figure.captured(2) + figure.captured(3);
            foreign = sign != QChar::fromLatin1(typography.decimalSign);
        }
        for (auto match = day.globalMatch(text); match.hasNext() && !foreign;)
            foreign = match.next().captured(1) != dayMark;
        if (foreign)
            found.push_back(FromQString(text));
    }
    return found;
}

// A label on one line is cut when it is narrower than its text, and a wrapped one when it is lower than its lines.
std::vector<std::string> FindCutLabels(const QWidget& page)
{
    std::vector<std::string> cut;
    for (const QLabel* label : page.findChildren<QLabel*>())
    {
        if (!label->isVisibleTo(&page) || label->text().isEmpty())
            continue;
        if (label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                              : label->width() < label->minimumSizeHint().width())
            cut.push_back(FromQString(label->text()));
    }
    return cut;
}

class LanguageTest : public DialogFixture
{
protected:
    using Path = std::vector<std::string>; // the keys and objects of the nodes from the top of the tree, in any language

    static Path PathOf(const QTreeWidgetItem* item)
    {
        Path path;
        for (; item; item = item->parent())
        {
            const CQVTreeObject* node = CQVTreeObjectManager::GetNode(item);
            std::ostringstream step;
            if (node)
                step << node->GetKey() << '|' << node->GetObject();
            path.insert(path.begin(), step.str());
        }
        return path;
    }

    std::vector<QTreeWidgetItem*> AllItems() const
    {
        std::vector<QTreeWidgetItem*> items;
        std::function<void(QTreeWidgetItem*)> visit = [&](QTreeWidgetItem* item) {
            items.push_back(item);
            for (int child = 0; child < item->childCount(); ++child)
                visit(item->child(child));
        };
        for (int top = 0; top < Tree().topLevelItemCount(); ++top)
            visit(Tree().topLevelItem(top));
        return items;
    }

    std::set<std::string> ObjectNames() const
    {
        std::set<std::string> names;
        for (const QTreeWidgetItem* item : AllItems())
        {
            if (const CQVTreeObject* node = CQVTreeObjectManager::GetNode(item); node && node->GetObject())
                names.insert(node->GetObject()->GetName());
        }
        return names;
    }

    std::vector<Path> AllPaths() const
    {
        std::vector<Path> paths;
        for (const QTreeWidgetItem* item : AllItems())
            paths.push_back(PathOf(item));
        return paths;
    }

    // A fresh dialog on that node, so that no page that refuses to be left holds the selection.
    bool OpenOn(const Path& path)
    {
        m_dialog.reset();
        Open();
        m_dialog->SetShowAdvanced(true);
        for (QTreeWidgetItem* item : AllItems())
        {
            if (PathOf(item) == path)
            {
                Tree().setCurrentItem(item);
                QApplication::processEvents();
                m_screen.TakeMessages();
                return true;
            }
        }
        return false;
    }

    // One object under every list that makes one by itself; any dialog that an addition opens is cancelled.
    void AddOneOfEach()
    {
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()); dialog && dialog != m_dialog.get())
                dialog->reject();
        });
        closer.start(1);
        OpenOn({});
        for (const Path& path : AllPaths())
        {
            if (OpenOn(path) && IsShown("add") && test::Find(*m_dialog, "add").isEnabled())
                Click("add");
        }
        m_screen.TakeMessages();
    }
};

// A list node, and a node that gathers lists or pages, shows more than its "Ajouter": a line that says what it holds, or the
// list itself.
TEST_F(LanguageTest, EveryListNodeAndBranchSaysWhatItHolds)
{
    const std::set<std::string> gatherings{"processing", "plate_management", "modules",         "communication",
                                           "mode_basic", "mode_avance",      "mode_operations", "mode_system"};
    OpenOn({});
    int seen = 0;
    std::set<std::string> seenGatherings;
    for (const Path& path : AllPaths())
    {
        ASSERT_TRUE(OpenOn(path));
        const CQVTreeObject* node = CQVTreeObjectManager::GetNode(Tree().currentItem());
        if (!node || !(IsShown("add") || gatherings.contains(node->GetKey())))
            continue;
        // The pages have no meta-object of their own, so they are told apart by their C++ type.
        const QList<QWidget*> widgets = m_dialog->findChildren<QWidget*>();
        const auto shown = std::ranges::find_if(
            widgets, [](const QWidget* widget) { return dynamic_cast<const CQVMyPropertyPage*>(widget) && widget->isVisible(); });
        ASSERT_NE(shown, widgets.end()) << node->GetKey();
        const QWidget& sheet = **shown;
        const bool holdsSomething = std::ranges::any_of(sheet.findChildren<QWidget*>(), [&sheet](const QWidget* widget) {
            const auto* label = qobject_cast<const QLabel*>(widget);
            return widget->isVisibleTo(&sheet) &&
                   ((label && !label->text().isEmpty()) || qobject_cast<const QAbstractItemView*>(widget));
        });
        EXPECT_TRUE(holdsSomething) << node->GetKey();
        ++seen;
        if (gatherings.contains(node->GetKey()))
            seenGatherings.insert(node->GetKey());
    }
    EXPECT_GT(seen, 20);
    // The operations are shown only while the server runs.
    EXPECT_THAT(seenGatherings, testing::IsSupersetOf({"mode_basic", "mode_avance", "mode_system", "processing"}));
}

TEST_F(LanguageTest, EveryPageSpeaksOneLanguage)
{
    // One camera that gives pictures and figures, and one that is refused and says why.
    const test::RtspCamera peer({"--size", "640x360"});
    for (const auto& [name, port] : {std::pair{"Hall", peer.Port()}, std::pair{"Porte", test::FreePort()}})
    {
        auto& camera = dynamic_cast<CQVPeriphHTTPRTSP&>(AddCamera(name));
        camera.SetAddress("127.0.0.1");
        camera.SetVideoPort(0, port);
        camera.SetProtocol(1, StreamProtocol::Rtsp);
        camera.SetRequestUrl(1, "/live");
        camera.GetVideoSettings(0).codec = kCodecH264;
    }
    AddUser("anne");
    AddOneOfEach();
    OpenOn({});
    const std::vector<Path> paths = AllPaths();
    const std::set<std::string> names = ObjectNames();
    ASSERT_GT(paths.size(), 40u);

    for (const auto& [code, language] :
         {std::pair{"FR", CQVDico::kFrench}, std::pair{"EN", CQVDico::kEnglish}, std::pair{"DE", CQVDico::kGerman}})
    {
        test::SetLanguage(code);
        for (const Path& path : paths)
        {
            ASSERT_TRUE(OpenOn(path)) << code << " " << path.back();
            const std::string where = std::string(code) + " " + FromQString(Tree().currentItem()->text(0));
            WaitForPreviews(*m_dialog);
            std::vector<QString> texts = CollectShownTexts(*m_dialog);
            std::ranges::copy(CollectFieldTexts(*m_dialog), std::back_inserter(texts));
            EXPECT_THAT(FindForeignTexts(texts, language, names), IsEmpty()) << where;
            for (const QTreeWidgetItem* item : AllItems())
                texts.push_back(item->text(0));
            if (language != CQVDico::kFrench)
            {
                EXPECT_THAT(FindFrenchSpacing(texts, names), IsEmpty()) << where;
            }
            // The rows of lists hold records, kept as they were written, though their figures are the page's.
            std::ranges::copy(CollectListTexts(*m_dialog), std::back_inserter(texts));
            EXPECT_THAT(FindForeignFigures(texts, language), IsEmpty()) << where;
            EXPECT_THAT(FindCutLabels(*m_dialog), IsEmpty()) << where;
            EXPECT_LE(Tree().header()->sectionSize(0), Tree().viewport()->width()) << where << ": the tree's labels are cut";
            EXPECT_TRUE(PageFitsAcross()) << where << ": the page is wider than the dialog";
            test::Screenshot(*m_dialog, "page-" + std::to_string(&path - paths.data()) + "-" + code);
        }
    }
}

} // namespace
