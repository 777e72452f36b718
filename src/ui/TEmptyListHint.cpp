/*
 * Lays a title, a line of detail and a button over a list's viewport as a child widget, and keeps
 * that child the viewport's size by filtering the viewport's resize events. The constructor builds
 * the parts and leaves them hidden; SetHint then shows or hides each part according to which texts
 * are empty. Clicks on the button are passed on as ButtonClicked.
 */
#include "ui/TEmptyListHint.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TEmptyListHint::TEmptyListHint(QWidget* viewport) : QWidget(viewport) {
    setObjectName(QStringLiteral("EmptyListHint"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("EmptyListTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setTextFormat(Qt::PlainText);
    QFont larger = title_->font();
    larger.setBold(true);
    // A font sized in pixels reports -1 here and only turns bold; a 10-point font becomes 12.5.
    if (larger.pointSizeF() > 0) {
        larger.setPointSizeF(larger.pointSizeF() * 1.25);
    }
    title_->setFont(larger);
    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("EmptyListDetail"));
    detail_->setAlignment(Qt::AlignCenter);
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail_->setForegroundRole(QPalette::PlaceholderText);
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("EmptyListButton"));
    layout->addWidget(title_);
    layout->addWidget(detail_);
    layout->addSpacing(6);
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    // With the stretch of 1 on top, a third of the spare height lies above the texts and two
    // thirds below.
    layout->addStretch(2);
    connect(button_, &QPushButton::clicked, this, &TEmptyListHint::ButtonClicked);
    viewport->installEventFilter(this);
    // The filter only sees later resizes, so the present size is taken over once here.
    setGeometry(viewport->rect());
    hide();
}

void TEmptyListHint::SetHint(const QString& title, const QString& detail,
                             const QString& buttonText) {
    title_->setText(title);
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
    button_->setText(buttonText);
    button_->setVisible(!buttonText.isEmpty());
    setVisible(!title.isEmpty());
}

QString TEmptyListHint::Title() const {
    // Asks whether the hint itself is hidden, not whether it is on screen, so the text is also
    // reported while the window is not shown.
    return isVisibleTo(parentWidget()) ? title_->text() : QString();
}

QString TEmptyListHint::Detail() const {
    return isVisibleTo(parentWidget()) ? detail_->text() : QString();
}

bool TEmptyListHint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}
