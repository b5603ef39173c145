/*
 * Puts messages, questions and path choices before the operator and brings the answer back. The
 * public functions translate the text, then call the IOperator that GetOperator returns: the
 * replacement if one is set, otherwise PersonAtScreen, which runs Qt dialogs modally. For paths,
 * PersonAtScreen runs the dialog that MakePathDialog builds, with a proxy model that rewrites
 * sizes and dates. A cancelled choice comes back as nullopt, and a refused question as false.
 */
#include "Toolkit/Prompts.h"

#include "System/App/Desktop.h"
#include "System/App/QVApp.h"
#include "System/App/ShownText.h"
#include "System/QVTime.h"
#include "Toolkit/Translation.h"
#include "Toolkit/Widgets.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTreeView>
#include <QUrl>

namespace
{

// The order is that of QFileSystemModel's columns, since ShownFigures and FitColumns use these
// values as column numbers.
enum FileColumn
{
    kNameColumn,
    kSizeColumn,
    kKindColumn,
    kDateColumn
};

// Qt writes the sizes and days of its file list as the desktop's locale does; they are written as every other window writes them.
class ShownFigures final : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Rewrites only the displayed text of dates and of file sizes. Other roles, other columns and
    // the size cell of a folder keep what the file model gives.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files)
            return QIdentityProxyModel::data(index, role);
        // The file model accepts only its own indexes, so the proxy's index is mapped before
        // lastModified, isDir or size is asked.
        const QModelIndex file = mapToSource(index);
        if (index.column() == kDateColumn)
            return ToQString(FormatShownDateTime(UnixMsToFileTime(files->lastModified(file).toMSecsSinceEpoch())));
        if (index.column() == kSizeColumn && !files->isDir(file))
            return ToQString(FormatShownByteSize(static_cast<double>(files->size(file)), 1));
        return QIdentityProxyModel::data(index, role);
    }
};

// The column titles are longer in most languages than in English: the figures take the room that they and their titles need,
// and the names the rest.
void FitColumns(QFileDialog& dialog)
{
    for (QTreeView* view : dialog.findChildren<QTreeView*>())
    {
        QHeaderView& header = *view->header();
        // A stretched last section would ignore ResizeToContents and take room from the names.
        header.setStretchLastSection(false);
        for (int column = 0; column < header.count(); ++column)
            header.setSectionResizeMode(column, column == kNameColumn ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    }
}

// A blank before ":", "?" or "!" must not let the sign wrap onto a line of its own.
QString KeepSignsWithWords(QString text)
{
    // The captured sign is put back after a no-break space: "dossier :" keeps its colon on the
    // line of "dossier".
    static const QRegularExpression blankBeforeSign(QStringLiteral(" ([:?!])"));
    return text.replace(blankBeforeSign, QStringLiteral("\u00A0\\1"));
}

class PersonAtScreen final : public IOperator
{
public:
    bool Tell(QWidget* parent, const std::string& text, MessageKind kind) override
    {
        // Indexed by MessageKind, so the order must follow that enumeration.
        constexpr std::array kIcons{QMessageBox::Information, QMessageBox::Warning, QMessageBox::Critical, QMessageBox::Question};
        const QString title = GetApp() ? ToQString(GetApp()->GetName()) : QString();
        QMessageBox box(kIcons[static_cast<size_t>(kind)], title, KeepSignsWithWords(ToQString(text)), QMessageBox::NoButton,
                        parent);
        box.setTextFormat(Qt::PlainText); // messages quote names that came from the network
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);

        const bool question = kind == MessageKind::Question;
        QPushButton* yes = box.addButton(TranslateToQt(question ? "Oui" : "OK"), QMessageBox::YesRole);
        box.setDefaultButton(yes);
        // Escape or closing the window counts as "Non" for a question. Other kinds have a single
        // button, which is also the escape button, so Tell then returns true however the box is
        // closed.
        box.setEscapeButton(question ? box.addButton(TranslateToQt("Non"), QMessageBox::NoRole) : yes);
        box.exec();
        return box.clickedButton() == yes;
    }

    std::optional<std::string> ChoosePath(QWidget* parent, const TPathRequest& request) override
    {
        const std::unique_ptr<QFileDialog> dialog = MakePathDialog(parent, request);
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return std::nullopt;
        return FromQString(dialog->selectedFiles().constFirst());
    }

    bool Open(const std::string& url) override
    {
        const QUrl target(ToQString(url));
        // CanOpenFolders is asked only for local files; a web address goes straight to the
        // desktop.
        return (!target.isLocalFile() || CanOpenFolders()) && QDesktopServices::openUrl(target);
    }
};

// Not owned: a replacement must live until SetOperator is called again.
IOperator* g_replacement = nullptr;

IOperator& GetOperator()
{
    static PersonAtScreen person;
    return g_replacement ? *g_replacement : person;
}

// Where a picker opens: the folder that the field names, or the nearest one above it that exists; with no folder given, the
// user's documents, since the program's own folder is not one that an installed server may write.
QString FindStartFolder(QString start)
{
    // Climbs one level per turn: for "/srv/video/cam1" with only "/srv" present, it tries
    // "/srv/video", then returns "/srv". A trailing '/' merely costs one more turn.
    for (QString above; !start.isEmpty(); start = above)
    {
        if (QDir(start).exists())
            return QDir(start).absolutePath();
        above = QFileInfo(start).path();
        // A root is its own parent, and a relative name ends at "."; without this stop the first
        // would loop forever and the second would open the current directory.
        if (above == start || above == u'.')
            break;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

} // namespace

// Builds the dialog without showing it. Qt's own dialog is chosen first because the proxy model
// and the column widths at the end work on its widgets, which a native dialog would not show.
std::unique_ptr<QFileDialog> MakePathDialog(QWidget* parent, const IOperator::TPathRequest& request)
{
    auto dialog = std::make_unique<QFileDialog>(parent, TranslateToQt(request.title));
    // A desktop's own dialog would speak the desktop's language.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setLocale(GetQtLocale());
    if (request.kind == IOperator::PathKind::Folder)
    {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->setDirectory(FindStartFolder(ToQString(request.start)));
    }
    else
    {
        const bool saving = request.kind == IOperator::PathKind::NewFile;
        dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog->setDefaultSuffix(ToQString(request.extension));
        // Without an extension no filter is set, so files of every type are listed.
        if (!request.extension.empty())
            dialog->setNameFilter(ToQString("*." + std::string(request.extension)));
        const QFileInfo start(ToQString(request.start));
        // A bare name such as "export.csv" has the path ".", which exists and would open the
        // current directory. An empty start is passed instead, which leads to the documents
        // folder.
        dialog->setDirectory(FindStartFolder(request.start.find('/') == std::string_view::npos ? QString() : start.path()));
        dialog->selectFile(start.fileName());
    }
    // The views get the proxy as their model here, so the columns are fitted only afterwards. The
    // proxy is made with the dialog as its parent and goes with it.
    dialog->setProxyModel(MakeChild<ShownFigures>(dialog.get()));
    FitColumns(*dialog);
    return dialog;
}

void SetOperator(IOperator* replacement)
{
    g_replacement = replacement;
}

void ShowMessage(QWidget* parent, std::string_view french, MessageKind kind)
{
    GetOperator().Tell(parent, Translate(french), kind);
}

bool AskQuestion(QWidget* parent, std::string_view french)
{
    return GetOperator().Tell(parent, Translate(french), MessageKind::Question);
}

// Calls Tell directly because the sentence is already translated in pieces and a name must appear
// as it is. A camera called Hall gives "… supprimer 'Hall' ?", with the blank only where the
// language's typography asks for it.
bool AskToDelete(QWidget* parent, std::string_view name, std::string_view frenchKind)
{
    const std::string what = name.empty() ? Translate(frenchKind) : "'" + std::string(name) + "'";
    const std::string_view end = GetTypography().spaceBeforeSigns ? " ?" : "?";
    return GetOperator().Tell(parent, Translate("Êtes-vous sûr de vouloir supprimer ") + what + std::string(end),
                              MessageKind::Question);
}

std::optional<std::string> BrowseForFolder(QWidget* parent, std::string_view frenchTitle, std::string_view start)
{
    auto folder = GetOperator().ChoosePath(parent, {IOperator::PathKind::Folder, frenchTitle, {}, start});
    // A root already ends with '/' and gets no second one. A cancelled choice stays nullopt.
    if (folder && !folder->ends_with('/'))
        *folder += '/';
    return folder;
}

std::optional<std::string> BrowseForFileToOpen(QWidget* parent, std::string_view extension, std::string_view start)
{
    return GetOperator().ChoosePath(parent, {IOperator::PathKind::ExistingFile, "Ouvrir", extension, start});
}

std::optional<std::string> BrowseForFileToSave(QWidget* parent, std::string_view extension, std::string_view proposedName)
{
    // The proposed name travels as the start of the request: a name without '/' opens in the
    // documents folder, one with a path in that path's folder.
    return GetOperator().ChoosePath(parent, {IOperator::PathKind::NewFile, "Enregistrer sous", extension, proposedName});
}

// An address without a scheme is refused too, so callers add one first. Full encoding lets the
// operator parse the string back into the same URL.
bool OpenWebAddress(std::string_view address)
{
    const QUrl url(ToQString(address));
    const bool isWeb = url.scheme() == u"http" || url.scheme() == u"https";
    return url.isValid() && isWeb && GetOperator().Open(FromQString(url.toString(QUrl::FullyEncoded)));
}

// A path that is not a folder returns false without a message; only a failure of the desktop is
// reported. The path is sent as an encoded URL, so a '#' in a folder name is not read as the start
// of a fragment.
bool OpenFolder(QWidget* parent, std::string_view path)
{
    const QFileInfo folder(ToQString(path));
    const QUrl url = QUrl::fromLocalFile(folder.absoluteFilePath());
    if (!folder.isDir())
        return false;
    if (GetOperator().Open(FromQString(url.toString(QUrl::FullyEncoded))))
        return true;
    GetOperator().Tell(parent,
                       Translate("Le bureau ne peut pas ouvrir ce dossier :") + "\n" + FromQString(folder.absoluteFilePath()),
                       MessageKind::Warning);
    return false;
}
