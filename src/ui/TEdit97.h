#pragma once

#include <QLineEdit>

class QPainter;

// A flat single-line edit with a thin three-ring sunken frame, 3 pixels on
// every side, drawn by hand from the palette's colour roles; its height is
// always the font's text height plus the two frames, also after a font
// change. The frame never changes with hover, focus or enabled state; a
// disabled edit shows its text area in the button colour.
class TEdit97 : public QLineEdit {
    Q_OBJECT

  public:
    static constexpr int kFrameWidth = 3;

    explicit TEdit97(QWidget* parent = nullptr);

  protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void NewAdjustHeight();
    void UpdateDisabledBackground();
    void RedrawBorder(QPainter& painter) const;
};
