#pragma once

#include "download/DownloadFileType.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class TUserPrompts;

// Shows one downloaded file: a picture sized to its image and centred on
// the screen (maximised and scrollable when it is larger than the screen),
// or a text file in a read-only text box. Each viewer is a window of its
// own without an owner, and destroys itself when closed.
//
// A picture view closes on Enter, Escape or a right click; the arrow keys
// scroll it by 35 pixels and Page Up/Down by 105. A text view leaves every
// key and click to its text box.
class TfrmFileViewer : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kClientWidth = 452;
    static constexpr int kClientHeight = 325;
    static constexpr int kScrollStep = 35;
    static constexpr int kPageStep = 105;
    // A text file shows at most this much; a note at the end says so.
    static constexpr qint64 kTextLimit = qint64{16} << 20;

    // An empty viewer; OpenFileViewer fills and shows it.
    TfrmFileViewer();

    // Loads the picture or text; false with error set when the file cannot
    // be read or decoded.
    bool LoadImage(const QString& path, QString& error);
    bool LoadText(const QString& path, qint64 limit, QString& error);

    // The picture view: maximised because the picture is larger than the
    // screen, so its scroll bars are on.
    bool Scrollable() const { return scrollable_; }
    QScrollArea* ImageArea() const { return ImageBox; }
    QPlainTextEdit* TextBox() const { return Memo; }

    void FormKeyDown(int key);
    void FormMouseWheel(int steps); // positive: down
    void FormMouseDown(Qt::MouseButton button);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ScrollBy(int dx, int dy);

    bool scrollable_ = false;
    QScrollArea* ImageBox = nullptr;
    QLabel* Image = nullptr;
    QPlainTextEdit* Memo = nullptr;
};

// Creates a viewer for path (kind: dfkImage or dfkText), shows it with the
// focus and returns it at once; null when the file cannot be shown, after
// the reason was shown in a message box. textLimit caps a text file.
TfrmFileViewer* OpenFileViewer(const QString& path, TDownloadFileKind kind, TUserPrompts& prompts,
                               qint64 textLimit = TfrmFileViewer::kTextLimit);
