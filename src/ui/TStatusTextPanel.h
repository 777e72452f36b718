#pragma once

#include <QLabel>

// The status bar's text panel: it takes the room the bar gives it, and a
// text wider than that is shortened in the middle ("Downloads from 'Slow
// demo': 2…, 3 failed."), so the beginning and the end, which say what
// happened and how it ended, both stay in view. The whole text is then the
// panel's tooltip.
class TStatusTextPanel : public QLabel {
    Q_OBJECT

  public:
    explicit TStatusTextPanel(QWidget* parent = nullptr);

    void SetText(const QString& text);
    // The whole text, however much of it shows.
    QString Text() const { return text_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Elide();

    QString text_;
};
