#include "AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSizeGrip>

#include "AddressBox.h"
#include "BrowserPane.h"
#include "MorvexMainForm.h"
#include "OutlineTreeView.h"
#include "PaneSplitter.h"
#include "PanelStatusBar.h"
#include "SearchField.h"
#include "SearchResults.h"
#include "SiteChooser.h"

namespace morvex {
namespace {

void Name(QWidget* widget, const QString& name) {
    if (widget && widget->accessibleName().isEmpty()) widget->setAccessibleName(name);
}

// Qt names a combo box on Linux by its text and its label comes from a group
// box around it; an editable one is announced through its line edit, its
// drop-down list by its own name.
void NameComboBox(QComboBox* box, const QString& name) {
    if (!box) return;
    Name(box, name);
    Name(box->lineEdit(), name);
    Name(box->view(), name);
}

}  // namespace

void NameButtonsByHint(QWidget& root) {
    for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        const QString hint = button->toolTip().section(u'\n', 0, 0).trimmed();
        if (!hint.isEmpty()) Name(button, hint);
    }
}

void NameForAccessibility(TMorvexMainForm& form) {
    NameButtonsByHint(form);
    Name(form.SiteGroup, QStringLiteral("サイト選択"));
    NameComboBox(form.SiteList, QStringLiteral("サイト選択"));
    Name(form.TreeView, QStringLiteral("目次"));
    Name(form.Splitter, QStringLiteral("目次とページの区切り"));
    Name(form.ToolBarPanel, QStringLiteral("ツールバー"));
    NameComboBox(form.URLEdit, QStringLiteral("アドレス"));
    Name(form.WebBrowser, QStringLiteral("ページ"));
    if (form.WebBrowser) Name(form.WebBrowser->view(), QStringLiteral("ページ"));
    Name(form.StatusBar, QStringLiteral("ステータスバー"));
    Name(form.StatusBar->panel(0), QStringLiteral("サイト"));
    Name(form.StatusBar->panel(1), QStringLiteral("状態"));
    Name(form.StatusBar->progressBar(), QStringLiteral("読み込みの進み具合"));
    Name(form.StatusBar->findChild<QSizeGrip*>(), QStringLiteral("ウィンドウの大きさを変えるつまみ"));
    NameSearch(form);
    NameFindBar(form.findChild<QWidget*>(QStringLiteral("FindBar")));
    NameButtonsByHint(form);
}

void NameFindBar(QWidget* bar) {
    if (!bar) return;
    Name(bar, QStringLiteral("ページ内検索"));
    if (auto* field = bar->findChild<QLineEdit*>(QStringLiteral("FindEdit"))) {
        Name(field, QStringLiteral("ページ内で探す文字"));
        for (QAbstractButton* button : field->findChildren<QAbstractButton*>())
            Name(button, QStringLiteral("探す文字を消す"));
    }
    Name(bar->findChild<QWidget*>(QStringLiteral("FindCount")), QStringLiteral("見つかった数"));
}

void NameSearch(TMorvexMainForm& form) {
    if (form.SearchEdit) {
        Name(form.SearchEdit, QStringLiteral("検索"));
        // The line edit's clear button, a tool button of its own.
        for (QAbstractButton* button : form.SearchEdit->findChildren<QAbstractButton*>())
            Name(button, QStringLiteral("検索語を消す"));
    }
    if (form.SearchList) {
        Name(form.SearchList, QStringLiteral("検索結果"));
        Name(form.SearchList->findChild<QWidget*>(QStringLiteral("HitList")), QStringLiteral("検索結果"));
        Name(form.SearchList->findChild<QWidget*>(QStringLiteral("SearchFooter")), QStringLiteral("検索の状況"));
    }
}

}  // namespace morvex
