#include "window/dialog_details.h"

#include "engine/report_lines.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace quorva {

namespace {

// The file model's columns.
enum Column { kName = 0, kSize = 1, kType = 2, kDate = 3 };

// Folders are "文件夹"; files keep their MIME type's comment, which is
// already in the default locale's language.
class ChineseTypes : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        if (info.isDir() && !info.isRoot()) return QStringLiteral("文件夹");
        return QFileIconProvider::type(info);
    }
};

// Sizes and dates written in the default locale (Chinese, see
// qt_translations), which the file model leaves to the system locale; sizes
// as the report's size lines write them ("6 字节", "2.92 KB").
class ChineseDetails : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files) return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == kSize && !files->isDir(source))
            return quorva::FormatShortSize(files->size(source));
        if (index.column() == kDate)
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

void ShowDetailsInChinese(QFileDialog* dialog) {
    auto* types = new ChineseTypes;
    dialog->setIconProvider(types);
    // The dialog does not own its icon provider.
    QObject::connect(dialog, &QObject::destroyed, [types] { delete types; });
    dialog->setProxyModel(new ChineseDetails(dialog));
    if (auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        for (int column : {kSize, kType, kDate})
            view->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

}  // namespace quorva
