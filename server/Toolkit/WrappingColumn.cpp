#include "Toolkit/WrappingColumn.h"

#include "Toolkit/Widgets.h"
#include "Video/Graphics/QtText.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTreeView>

namespace
{

// A tree view measures its rows as if every column were endlessly wide, so a column that wraps its words says itself how high
// its text is at the width that it has.
class WrappingDelegate final : public QStyledItemDelegate
{
public:
    WrappingDelegate(QTreeView& view, int column) : QStyledItemDelegate(&view), m_view(view), m_column(column) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() != m_column)
            return QStyledItemDelegate::sizeHint(option, index);
        QStyleOptionViewItem cell(option);
        initStyleOption(&cell, index);
        cell.rect = QRect(0, 0, m_view.header()->sectionSize(m_column), 1);
        cell.features |= QStyleOptionViewItem::WrapText;
        const QStyle* style = m_view.style();
        return style->sizeFromContents(QStyle::CT_ItemViewItem, &cell, {}, &m_view);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == m_column)
            option->text = KeepDottedNamesWhole(option->text);
    }

private:
    QTreeView& m_view;
    int m_column;
};

} // namespace

void WrapColumn(QTreeView& view, int column)
{
    view.header()->setSectionResizeMode(column, QHeaderView::Stretch);
    view.setWordWrap(true);
    view.setUniformRowHeights(false); // a row whose text wraps is higher than the others
    auto* delegate = MakeChild<WrappingDelegate>(view, column);
    view.setItemDelegateForColumn(column, delegate);
    QObject::connect(view.header(), &QHeaderView::sectionResized, delegate, [&view, delegate, column](int resized) {
        if (resized == column && view.model() && view.model()->rowCount() > 0)
            Q_EMIT delegate->sizeHintChanged(view.model()->index(0, column));
    });
}
