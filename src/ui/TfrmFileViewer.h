#pragma once

#include "download/DownloadFileType.h"

#include <QImage>
#include <QStringList>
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
// scroll it by 35 pixels and Page Up/Down by 105. Ctrl+Right / Ctrl+Left
// (or N / P) step to the next and previous picture of the list it was
// opened with (the browser's pictures in its order), and the title shows
// the name and its place: "Viewing holiday.jpg (3 of 12)". "+" and "-"
// zoom in and out, "0" fits the picture to the window. A text view leaves
// every key and click to its text box, but for Ctrl+Home / Ctrl+End, which
// go to the start and the end of the text.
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

    // Zooming goes by this factor a step, between kLeastZoom and kMostZoom.
    static constexpr double kZoomStep = 1.25;
    static constexpr double kLeastZoom = 1.0 / 16;
    static constexpr double kMostZoom = 16.0;

    // Loads the picture or text; false with error set when the file cannot
    // be read or decoded.
    bool LoadImage(const QString& path, QString& error);
    // The pictures to step through and where in them the one shown stands.
    // prompts tells of a picture stepped to that cannot be shown.
    void SetPictures(QStringList pictures, int index, TUserPrompts* prompts);
    int PictureIndex() const { return index_; }
    int PictureCount() const { return static_cast<int>(pictures_.size()); }
    // Shows the picture delta places on, when there is one; false at either
    // end or when it cannot be read (the current one stays).
    bool StepPicture(int delta);
    // The picture's scale: 1 at its own size.
    double Zoom() const { return zoom_; }
    void ZoomBy(double factor);
    void ZoomToFit();
    bool LoadText(const QString& path, qint64 limit, QString& error);

    // The picture view: maximised because the picture is larger than the
    // screen, so its scroll bars are on.
    bool Scrollable() const { return scrollable_; }
    QScrollArea* ImageArea() const { return ImageBox; }
    QPlainTextEdit* TextBox() const { return Memo; }

    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers = {});
    void FormMouseWheel(int steps); // positive: down
    void FormMouseDown(Qt::MouseButton button);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ScrollBy(int dx, int dy);
    void ShowPicture(const QImage& image);
    void FitWindowToPicture();
    void ApplyZoom();
    void ShowTitle();
    bool MemoKeyDown(const QKeyEvent& key);

    bool scrollable_ = false;
    QImage picture_;
    double zoom_ = 1.0;
    QString path_;
    QStringList pictures_;
    int index_ = 0;
    TUserPrompts* prompts_ = nullptr;
    QScrollArea* ImageBox = nullptr;
    QLabel* Image = nullptr;
    QPlainTextEdit* Memo = nullptr;
};

// Creates a viewer for path (kind: dfkImage or dfkText), shows it with the
// focus and returns it at once; null when the file cannot be shown, after
// the reason was shown in a message box. textLimit caps a text file.
TfrmFileViewer* OpenFileViewer(const QString& path, TDownloadFileKind kind, TUserPrompts& prompts,
                               qint64 textLimit = TfrmFileViewer::kTextLimit);
// A picture viewer on pictures[index] that steps through pictures.
TfrmFileViewer* OpenImageViewer(const QStringList& pictures, int index, TUserPrompts& prompts);
