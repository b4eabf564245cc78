// Test-only Windows program: stands in for the Screen Saver Settings' preview. It opens a window
// with a small child window in it, as the settings' dialog holds its preview, starts the
// screensaver with "/p" and that child window's number, checks the screensaver keeps
// running in a child window that fills it, then closes its window and expects the screensaver to
// end with exit code 0. (Wine shows no picture of one process's child window in another's, so
// what the preview draws is not checked here.) usage: preview_parent SCREENSAVER.scr
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

constexpr int kPreviewWidth = 152, kPreviewHeight = 112;  // the size of the settings' preview

LRESULT CALLBACK parent_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

void pump_messages_for(DWORD milliseconds) {
  const ULONGLONG until = GetTickCount64() + milliseconds;
  while (GetTickCount64() < until) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(10);
  }
}

int fail(const char* what) {
  std::printf("preview: %s\n", what);
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return fail("usage: preview_parent SCREENSAVER.scr");
  WNDCLASSW parent_class{};
  parent_class.lpfnWndProc = parent_procedure;
  parent_class.hInstance = GetModuleHandleW(nullptr);
  parent_class.lpszClassName = L"preview_parent";
  RegisterClassW(&parent_class);
  HWND dialog = CreateWindowExW(0, L"preview_parent", L"preview", WS_POPUP | WS_VISIBLE, 10, 10,
                                kPreviewWidth + 20, kPreviewHeight + 20, nullptr, nullptr, parent_class.hInstance,
                                nullptr);
  HWND parent = CreateWindowExW(0, L"preview_parent", L"", WS_CHILD | WS_VISIBLE, 10, 10, kPreviewWidth,
                                kPreviewHeight, dialog, nullptr, parent_class.hInstance, nullptr);
  if (dialog == nullptr || parent == nullptr) return fail("cannot open the parent window");
  wchar_t command[1024];
  std::swprintf(command, 1024, L"\"%ls\" /p %llu", argv[1],
                static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(parent)));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION saver{};
  if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &saver))
    return fail("cannot start the screensaver");
  pump_messages_for(1500);
  DWORD code = 0;
  if (WaitForSingleObject(saver.hProcess, 0) == WAIT_OBJECT_0) {
    GetExitCodeProcess(saver.hProcess, &code);
    std::printf("preview: the screensaver ended by itself with exit code %lu\n", code);
    return 1;
  }
  HWND child = GetWindow(parent, GW_CHILD);
  if (child == nullptr) return fail("the screensaver made no window in the preview");
  RECT area;
  GetClientRect(child, &area);
  if (area.right != kPreviewWidth || area.bottom != kPreviewHeight)
    return fail("its window does not fill the preview");
  DestroyWindow(parent);
  if (WaitForSingleObject(saver.hProcess, 2000) != WAIT_OBJECT_0) {
    TerminateProcess(saver.hProcess, 1);
    return fail("the screensaver went on after its preview window was gone");
  }
  GetExitCodeProcess(saver.hProcess, &code);
  std::printf("preview: ended with exit code %lu when its window went away\n", code);
  return code == 0 ? 0 : 1;
}
