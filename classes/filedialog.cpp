// Open and save dialogs (classes 44 and 45): the settings a program gives,
// the window system's dialog run by Execute, and the name chosen. Names
// cross through the path conversion both ways, so a program that builds
// them with backslashes and code page 1252 letters works.
#include <string>
#include <vector>

#include "engine/engine.h"
#include "expr/numconv.h"
#include "interp/console.h"
#include "interp/paths.h"
#include "objects/member_rows.h"
#include "objects/members.h"
#include "platform/window.h"

namespace bas {
namespace {

struct FileDialog final : ObjectBody {
  std::string title, filter, initialDir, fileName;  // as the program gave them
  int32_t filterIndex = 1;
};

FileDialog& dialogOf(Engine& e, MemberCall& m) { return bodyOf<FileDialog>(m.instance(e)); }

void fdSetTitle(Engine& e, MemberCall& m) { dialogOf(e, m).title = m.args.str[0]; }
void fdSetFilter(Engine& e, MemberCall& m) { dialogOf(e, m).filter = m.args.str[0]; }
void fdSetFilterIndex(Engine& e, MemberCall& m) {
  int32_t v = truncInt(m.args.num[0]);
  dialogOf(e, m).filterIndex = v;
}
void fdSetInitialDir(Engine& e, MemberCall& m) { dialogOf(e, m).initialDir = m.args.str[0]; }
void fdSetFileName(Engine& e, MemberCall& m) { dialogOf(e, m).fileName = m.args.str[0]; }
void fdTitle(Engine& e, MemberCall& m) { pushText(m, dialogOf(e, m).title); }
void fdFilter(Engine& e, MemberCall& m) { pushText(m, dialogOf(e, m).filter); }
void fdFilterIndex(Engine& e, MemberCall& m) { pushNumber(m, dialogOf(e, m).filterIndex); }
void fdInitialDir(Engine& e, MemberCall& m) { pushText(m, dialogOf(e, m).initialDir); }
void fdFileName(Engine& e, MemberCall& m) { pushText(m, dialogOf(e, m).fileName); }

// Runs the dialog; in expressions 1 when the user confirmed a name, 0 when
// the dialog was cancelled (and always in a sandboxed run: nobody answers).
void fdExecute(Engine& e, MemberCall& m) {
  FileDialog& d = dialogOf(e, m);
  bool ok = false;
  if (!e.options.sandbox) {
    FileDialogRequest r;
    r.save = m.cls == cls::SaveDialog;
    r.title = d.title;
    r.filter = d.filter;
    r.filterIndex = d.filterIndex;
    if (!d.initialDir.empty()) r.initialDir = hostPath(d.initialDir);
    if (!d.fileName.empty()) r.fileName = hostPathAsSpelt(d.fileName);
    WindowSystem& ws = windowSystem(e);
    consoleFlush(e);  // what the program wrote is visible while it waits
    ok = ws.fileDialog(r);
    afterWait(e);
    if (ok) {
      FileDialog& after = dialogOf(e, m);  // handlers may have run meanwhile
      after.fileName = programText(r.fileName);
      after.filterIndex = r.filterIndex;
    }
  }
  if (m.ev) pushNumber(m, ok ? 1 : 0);
}

}  // namespace

void addFileDialogMembers(std::vector<MemberRow>& rows) {
#include "objects/filedialog.def"
}

}  // namespace bas
