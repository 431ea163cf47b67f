/*
 * Gives ToolPlatform's default calls by passing each straight to the Windows API or to
 * writeToolFileList; createFile asks for no security attributes, normal file attributes and no
 * template.
 */
#include "ToolPlatform.h"

namespace tools {

int ToolPlatform::messageBox(HWND owner, const std::string& text, const std::string& caption, UINT style) {
    return MessageBoxA(owner, text.c_str(), caption.c_str(), style);
}

HANDLE ToolPlatform::createFile(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool ToolPlatform::writeFile(HANDLE file, const void* data, DWORD size, DWORD& written) {
    // written is zeroed first, so a failed call leaves 0 in it.
    written = 0;
    return WriteFile(file, data, size, &written, nullptr) != FALSE;
}

int ToolPlatform::writeFileList(std::string& writtenPath, const ToolFileList& list, int current,
                                const std::string& programPath) {
    return writeToolFileList(writtenPath, list, current, programPath);
}

}  // namespace tools
