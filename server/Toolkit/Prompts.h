// Everything that a window tells or asks the operator outside its own form. Texts and titles are French and are translated here;
// one that was put together from translated pieces passes unchanged. Each call blocks while timers go on firing.
// For the GUI thread alone.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QFileDialog;
class QWidget;

enum class MessageKind
{
    Information,
    Warning,
    Error,
    Question
};

void ShowMessage(QWidget* parent, std::string_view french, MessageKind kind = MessageKind::Warning);
[[nodiscard]] bool AskQuestion(QWidget* parent, std::string_view french); // true for "Oui"
// Names the object, or says its kind ("cet utilisateur") when it has no name. True for "Oui".
[[nodiscard]] bool AskToDelete(QWidget* parent, std::string_view name, std::string_view frenchKind);

// The folder ends with '/'.
std::optional<std::string> BrowseForFolder(QWidget* parent, std::string_view frenchTitle, std::string_view start = {});

// `extension` has no dot; it filters the list, and is added to a name typed without one.
std::optional<std::string> BrowseForFileToOpen(QWidget* parent, std::string_view extension, std::string_view start = {});
std::optional<std::string> BrowseForFileToSave(QWidget* parent, std::string_view extension, std::string_view proposedName = {});

// In the desktop's browser or file manager. Anything but a web address, or a folder that exists, is refused. When the desktop
// cannot open a folder, the operator is told so with its path, which can be copied from the message.
bool OpenWebAddress(std::string_view address);
bool OpenFolder(QWidget* parent, std::string_view path);

// Who answers: the person at the screen, unless a test has taken that place (support/Windows/Windows.h).
class IOperator
{
public:
    enum class PathKind
    {
        Folder,
        ExistingFile,
        NewFile
    };
    struct TPathRequest
    {
        PathKind kind;
        std::string_view title;
        std::string_view extension;
        std::string_view start;
    };

    virtual bool Tell(QWidget* parent, const std::string& text, MessageKind kind) = 0;
    virtual std::optional<std::string> ChoosePath(QWidget* parent, const TPathRequest& request) = 0;
    virtual bool Open(const std::string& url) = 0;

protected:
    ~IOperator() = default;
};

void SetOperator(IOperator* replacement); // null gives the place back

// The file or folder dialog that the person at the screen answers: Qt's own, in the product's language whatever the desktop's.
std::unique_ptr<QFileDialog> MakePathDialog(QWidget* parent, const IOperator::TPathRequest& request);
