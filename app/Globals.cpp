// The program's global objects. They are defined here, in one file, because
// C++ constructs the objects of one file in the order they are written and
// destroys them in the reverse order; that order is the program's start and
// end:
//   g_App          reads and resets the first-run flag;
//   g_Log          copies that flag (the upload of a first run needs it);
//   g_Camera       sets up its lock before anything uses the camera;
//   g_Recognition  makes the worker's events; at exit saves "Sound" and ends
//                  the worker;
//   g_History      reads "History" and the history file; at exit saves
//                  "History";
//   g_UpdateChecker, the sixth, starts the update thread.

#include "app/Application.h"
#include "camera/Camera.h"
#include "history/History.h"
#include "net/Log.h"
#include "recognition/Recognition.h"

CApplication g_App;
CLog g_Log(g_App.m_bFirstRun);
CCamera g_Camera;
CRecognition g_Recognition;
CHistory g_History;
// FIXME: g_UpdateChecker (the update check's thread and events) is defined
// here, last, once the update check exists.
