#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// What an empty list says about the next step, drawn over the list's
// viewport: a title ("No news server yet"), a line of detail and a button
// that takes the step. Hidden while there is nothing to say.
class TEmptyListHint : public QWidget {
    Q_OBJECT

  public:
    // Placed over viewport and kept the viewport's size.
    explicit TEmptyListHint(QWidget* viewport);

    // An empty title hides the hint; an empty button text hides the button.
    void SetHint(const QString& title, const QString& detail, const QString& buttonText);
    QString Title() const;
    QString Detail() const;
    QPushButton* Button() const { return button_; }

  signals:
    void ButtonClicked();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QPushButton* button_ = nullptr;
};
