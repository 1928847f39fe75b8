// A scripted sequence of real input events (QtTest key and mouse events)
// against the host's windows, the add-in's dialog included, for the
// end-to-end test. Started by zuv-host when ZUV_HOST_TEST_SCRIPT names a
// script file; every step and its outcome is printed to standard output.
//
// One step per line; blank lines and lines starting with "//" are skipped;
// arguments are split like a shell command line (quotes group):
//   wait NAME [SECONDS]        a visible widget of that objectName exists
//   wait-gone NAME [SECONDS]   no visible widget of that objectName is left
//   wait-drawing [SECONDS]     a drawing has been loaded
//   click NAME                 left click in the widget's centre
//   choose NAME TEXT           pick an entry of a combo box from its popup
//                              with the arrow keys and Return
//   type NAME TEXT             click into the widget, select all, type TEXT
//   drag NAME DX DY            drag with the left button from the centre
//   wheel NAME NOTCHES         turn the mouse wheel over the centre
//   key NAME KEYS              key sequence (e.g. Escape, Ctrl+A) to the
//                              widget; NAME "focus" is the focus widget
//   expect NAME TEXT           the widget's text (combo: current text)
//   message BUTTON [TEXT]      a message box is open: print its text, check
//                              that it contains TEXT, click BUTTON
//   pos NAME                   print "pos NAME X Y" of a top-level window
//   move NAME X Y              move a top-level window (as a window manager)
//   send COMMAND [modal]       send a command text through the host
//   trigger ACTION             trigger the main window's menu entry of that
//                              objectName (fails when it is disabled)
//   open DRAWING               open a drawing as File > Open does
//   wait-open DRAWING          that drawing has been loaded
//   wait-shown                 the view shows the drawing: its index, coarse
//                              picture and current frame are done
//   select TYPE LAYER [BLOCK]  Auswahl nach Filter with these choices;
//                              prints "selected N"
//   close NAME                 close a top-level window (as its close box)
//   minimize NAME              minimise a top-level window
//   expect-state NAME STATE    the window is "normal" or "minimized"
//   expect-items NAME A|B|...  a combo box's entries, joined by "|"
//   fits NAME                  the window's frame lies in its screen's free
//                              area
//   inside NAME OUTER          the window's centre lies in window OUTER
//   grab FILE                  save the screen area of the visible windows
//   visible-area               print "visible-area X0 Y0 X1 Y1 W H": the part
//                              of the drawing the view shows, in drawing
//                              coordinates (X0 Y0 lower left), and the
//                              view's size in pixels
//   sleep MS
//   quit                       close the main window
// A step that finds no widget or message box waits for it (15 s unless
// given); a failed step ends the script with exit code 1.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace zuv::hostapp {

class MainWindow;

class TestScript : public QObject {
  Q_OBJECT

 public:
  TestScript(MainWindow* window, QStringList lines, QObject* parent = nullptr);
  // Reads the script file; false and a message when it cannot be read.
  static bool Read(const QString& path, QStringList& lines, QString& error);

  void Start();
  bool Failed() const { return failed_; }

 private:
  struct Step {
    int line = 0;
    QStringList words;
  };
  enum class Result { Done, Wait, Fail };

  void Tick();
  Result Run(const Step& step);
  void Fail(const Step& step, const QString& why);
  void Print(const QString& text);

  MainWindow* window_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  int running_ = 0;       // steps still inside their call (modal loops)
  qint64 waitSince_ = -1;
  bool failed_ = false;
  bool finished_ = false;
};

}  // namespace zuv::hostapp
