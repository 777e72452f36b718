#pragma once

#include <QHeaderView>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QHeaderView;
class QTreeView;

// Keeps one column of a list as wide as the room the other columns leave
// (also when the window grows or shrinks), never narrower than it started,
// until the user sizes a column by hand; from then on every width is the
// user's.
class TFillingColumn : public QObject {
    Q_OBJECT

  public:
    TFillingColumn(QTreeView& list, int column);

    bool Active() const { return active_; }
    void SetActive(bool active);
    // Sizes the column now (after the widths were loaded, say).
    void Fill();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SectionResized(int column);

    QPointer<QWidget> viewport_;
    QPointer<QHeaderView> header_;
    QPointer<QWidget> headerViewport_;
    const int column_;
    int narrowest_ = 0; // the column's width when filling began
    bool active_ = true;
    bool filling_ = false;    // the resize is ours, not the user's
    bool buttonDown_ = false; // on the header: a resize now is the user's
};
