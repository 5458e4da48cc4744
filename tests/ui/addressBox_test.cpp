// The address box on its own: completion, picks, Backspace, Enter and text set
// by the program. Keys go through the window system to whatever has the focus
// (the box, or its list while that is open), as the user's keys do.

#include "AddressBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QWindow>
#include <QtTest>
#include <memory>

using morvex::AddressBox;

namespace {

const QString kIndex = QStringLiteral("http://example.com/index.html");
const QString kFaq = QStringLiteral("http://Example.com/faq.html");
const QString kTags = QStringLiteral("file:///usr/share/doc/tags.html");

}  // namespace

class AddressBoxTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void completion_data();
    void completion();
    void backspaceRemovesHighlightAndUnselects();
    void upDownStepsPickWithListClosedAndOpen();
    void clickInListPicks();
    void enterReportsWholeTextThenReachesTheBox();
    void programTextAndAppendNeverPick();

private:
    void fillList();
    void key(Qt::Key key);
    void type(const QString& text);
    QString highlighted() const { return box_->lineEdit()->selectedText(); }
    bool listOpen() const { return box_->view()->isVisible(); }

    std::unique_ptr<QWidget> window_;
    AddressBox* box_ = nullptr;
    // What the box reported, in order: "pick <text>", "enter <text>", and
    // "return" when Enter reached the text field.
    QStringList log_;
};

void AddressBoxTest::init() {
    window_ = std::make_unique<QWidget>();
    window_->resize(500, 300);
    box_ = new AddressBox(window_.get());
    box_->setGeometry(10, 10, 400, box_->sizeHint().height());
    connect(box_, &AddressBox::picked, this, [this] { log_ << "pick " + box_->currentText(); });
    connect(box_, &AddressBox::enterPressed, this,
            [this] { log_ << "enter " + box_->currentText(); });
    connect(box_->lineEdit(), &QLineEdit::returnPressed, this, [this] { log_ << "return"; });
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    box_->setFocus();
    log_.clear();
}

void AddressBoxTest::cleanup() {
    window_.reset();
    log_.clear();
}

void AddressBoxTest::fillList() {
    // The duplicate stays: the list keeps every visit.
    for (const QString& address : {kIndex, kFaq, kTags, kIndex}) box_->appendAddress(address);
    QCOMPARE(box_->count(), 4);
    QCOMPARE(box_->currentIndex(), -1);
}

void AddressBoxTest::key(Qt::Key key) {
    QWidget* popup = QApplication::activePopupWidget();
    QTest::keyClick(popup ? popup->windowHandle() : window_->windowHandle(), key);
}

void AddressBoxTest::type(const QString& text) {
    for (const QChar c : text) {
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick(popup ? popup->windowHandle() : window_->windowHandle(), c.toLatin1());
    }
}

void AddressBoxTest::completion_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("rest");  // the highlighted part
    QTest::addColumn<int>("entry");
    QTest::addColumn<QStringList>("picks");

    // clang-format off
    QTest::newRow("first letter: first entry, rest highlighted")
        << "h" << kIndex << "ttp://example.com/index.html" << 0
        << QStringList{"pick " + kIndex};
    QTest::newRow("case ignored, typed letters kept")
        << "HTTP://EX" << "HTTP://EXample.com/index.html" << "ample.com/index.html" << 0
        << QStringList{"pick Http://example.com/index.html"};
    QTest::newRow("another entry picks again")
        << "http://example.com/f" << "http://example.com/faq.html" << "aq.html" << 1
        << QStringList{"pick " + kIndex, "pick http://example.com/faq.html"};
    QTest::newRow("no entry: typed as it is")
        << "x" << "x" << "" << -1
        << QStringList{};
    QTest::newRow("no entry: replaces the highlighted rest")
        << "hq" << "hq" << "" << 0
        << QStringList{"pick " + kIndex};
    QTest::newRow("typing past the entry's end")
        << kTags + "x" << kTags + "x" << "" << 2
        << QStringList{"pick " + kTags};
    // clang-format on
}

void AddressBoxTest::completion() {
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(QString, rest);
    QFETCH(int, entry);
    QFETCH(QStringList, picks);

    fillList();
    type(typed);
    QCOMPARE(box_->currentText(), text);
    QCOMPARE(highlighted(), rest);
    QCOMPARE(box_->currentIndex(), entry);
    QCOMPARE(log_, picks);
}

void AddressBoxTest::backspaceRemovesHighlightAndUnselects() {
    fillList();
    type("ht");
    QCOMPARE(box_->currentText(), kIndex);
    QCOMPARE(box_->currentIndex(), 0);

    key(Qt::Key_Backspace);  // the highlighted rest
    QCOMPARE(box_->currentText(), QString("ht"));
    QCOMPARE(box_->currentIndex(), -1);
    key(Qt::Key_Backspace);  // nothing highlighted: the character before the caret
    QCOMPARE(box_->currentText(), QString("h"));
    QCOMPARE(log_, QStringList{"pick " + kIndex});

    // With the list's selection gone, completing to the same entry is a pick again.
    type("t");
    QCOMPARE(box_->currentText(), kIndex);
    QCOMPARE(highlighted(), QString("tp://example.com/index.html"));
    QCOMPARE(log_, (QStringList{"pick " + kIndex, "pick " + kIndex}));
}

void AddressBoxTest::upDownStepsPickWithListClosedAndOpen() {
    fillList();
    key(Qt::Key_Down);  // from no entry to the first
    key(Qt::Key_Down);
    key(Qt::Key_Up);
    key(Qt::Key_Up);  // at the top already: no step
    QCOMPARE(log_, (QStringList{"pick " + kIndex, "pick " + kFaq, "pick " + kIndex}));
    QCOMPARE(box_->currentIndex(), 0);
    QCOMPARE(highlighted(), kIndex);

    log_.clear();
    box_->showPopup();
    QTRY_VERIFY(listOpen());
    key(Qt::Key_Down);
    QVERIFY(listOpen());
    QCOMPARE(box_->view()->currentIndex().row(), 1);
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Down);  // at the end already: no step
    QCOMPARE(log_, (QStringList{"pick " + kFaq, "pick " + kTags, "pick " + kIndex}));
    QCOMPARE(box_->currentIndex(), 3);
    QVERIFY(listOpen());
}

void AddressBoxTest::clickInListPicks() {
    fillList();
    const auto clickRow = [this](int row) {
        box_->showPopup();
        QTRY_VERIFY(listOpen());
        const QRect rect = box_->view()->visualRect(box_->model()->index(row, 0));
        QTest::mouseClick(box_->view()->viewport(), Qt::LeftButton, {}, rect.center());
    };
    clickRow(2);
    QVERIFY(!listOpen());
    QCOMPARE(box_->currentIndex(), 2);
    QCOMPARE(log_, QStringList{"pick " + kTags});

    // A click on the entry selected already picks too, and shows it again.
    box_->setAddressText("edited");
    clickRow(2);
    QCOMPARE(box_->currentText(), kTags);
    QCOMPARE(log_, (QStringList{"pick " + kTags, "pick " + kTags}));
}

void AddressBoxTest::enterReportsWholeTextThenReachesTheBox() {
    fillList();
    type("http://example.com/f");
    log_.clear();
    key(Qt::Key_Return);
    QCOMPARE(log_, (QStringList{"enter http://example.com/faq.html", "return"}));
    QCOMPARE(box_->count(), 4);

    // With the list open, typing goes on into the text; Enter takes the text
    // shown, not the highlighted row, closes the list and picks nothing more.
    log_.clear();
    box_->showPopup();
    QTRY_VERIFY(listOpen());
    key(Qt::Key_Down);
    type("z");
    QCOMPARE(box_->currentText(), QString("z"));
    key(Qt::Key_Enter);
    QVERIFY(!listOpen());
    QCOMPARE(log_, (QStringList{"pick " + kTags, "enter z"}));
    QCOMPARE(box_->count(), 4);
}

void AddressBoxTest::programTextAndAppendNeverPick() {
    QCOMPARE(box_->currentText(), QString());
    QCOMPARE(box_->count(), 0);

    // Appending leaves the text and the list's selection alone, the first
    // address as well, which the toolkit would select and show.
    box_->setAddressText("typed");
    box_->appendAddress(kIndex);
    QCOMPARE(box_->currentText(), QString("typed"));
    QCOMPARE(box_->currentIndex(), -1);
    box_->setAddressText(kFaq);  // as at a completed navigation
    box_->appendAddress(kFaq);
    QCOMPARE(box_->currentText(), kFaq);
    QCOMPARE(box_->currentIndex(), -1);
    QCOMPARE(log_, QStringList{});

    // No entry selected: typing the start of a visited address picks it.
    box_->setAddressText(QString());
    type("http://e");
    QCOMPARE(box_->currentText(), kIndex);
    QCOMPARE(log_, QStringList{"pick " + kIndex});
}

QTEST_MAIN(AddressBoxTest)
#include "addressBox_test.moc"
