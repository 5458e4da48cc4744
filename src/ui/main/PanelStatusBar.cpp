#include "PanelStatusBar.h"

#include <QLabel>
#include <algorithm>
#include <QProgressBar>
#include <QSizeGrip>
#include <QTimer>

namespace morvex {
namespace {
constexpr int kTopMargin = 2;  // above the panels, as a status bar draws them
constexpr int kGap = 2;        // between the panels
constexpr int kProgressWidth = 100;
}  // namespace

PanelStatusBar::PanelStatusBar(QWidget* parent, int firstPanelWidth)
    : QWidget(parent), firstPanelWidth_(firstPanelWidth) {
    for (int i = 0; i < 2; ++i) {
        QLabel* label = new QLabel(this);
        label->setObjectName(QStringLiteral("Panel%1").arg(i));
        label->setTextFormat(Qt::PlainText);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
        label->setIndent(2);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        panels_[i] = label;
    }
    grip_ = new QSizeGrip(this);
    progress_ = new QProgressBar(panels_[1]);
    progress_->setObjectName(QStringLiteral("Progress"));
    progress_->setTextVisible(false);
    progress_->setRange(0, 0);
    progress_->hide();
    noticeHold_ = new QTimer(this);
    noticeHold_->setSingleShot(true);
    connect(noticeHold_, &QTimer::timeout, this, [this] {
        panels_[1]->setToolTip(QString());
        showPanelText(1, waiting_);
    });
}

void PanelStatusBar::setBusy(bool busy) {
    if (busy) progress_->setRange(0, 0);
    progress_->setVisible(busy);
}

void PanelStatusBar::setProgress(int done, int total) {
    progress_->setRange(0, std::max(total, 1));
    progress_->setValue(std::clamp(done, 0, std::max(total, 1)));
    progress_->setVisible(done < total);
}

QLabel* PanelStatusBar::panel(int index) const {
    return panels_[index];
}

QString PanelStatusBar::panelText(int panel) const {
    return panels_[panel]->text();
}

void PanelStatusBar::setPanelText(int panel, const QString& text) {
    if (panel == 1 && noticeHold_->isActive()) {
        waiting_ = text;
        return;
    }
    showPanelText(panel, text);
}

void PanelStatusBar::showNotice(const QString& text, int holdMs) {
    if (!noticeHold_->isActive()) waiting_ = panels_[1]->text();
    showPanelText(1, text);
    panels_[1]->setToolTip(text);
    noticeHold_->start(holdMs);
}

bool PanelStatusBar::holdsNotice() const {
    return noticeHold_->isActive();
}

void PanelStatusBar::showPanelText(int panel, const QString& text) {
    panels_[panel]->setText(text);
    // A panel named for screen readers ("サイト", "状態") is announced by
    // that name; what it shows goes with it as the description.
    panels_[panel]->setAccessibleDescription(text);
}

void PanelStatusBar::resizeEvent(QResizeEvent*) {
    const int h = std::max(0, height() - kTopMargin);
    panels_[0]->setGeometry(0, kTopMargin, firstPanelWidth_, h);
    const int second = firstPanelWidth_ + kGap;
    panels_[1]->setGeometry(second, kTopMargin, std::max(0, width() - second), h);
    const QSize grip = grip_->sizeHint().boundedTo(QSize(height(), height()));
    grip_->setGeometry(width() - grip.width(), height() - grip.height(), grip.width(),
                       grip.height());
    grip_->raise();
    const QRect inside = panels_[1]->contentsRect();
    const int barWidth = std::min(kProgressWidth, inside.width() / 2);
    progress_->setGeometry(inside.right() - barWidth - 16, inside.top() + 2, barWidth,
                           std::max(0, inside.height() - 4));
}

}  // namespace morvex
