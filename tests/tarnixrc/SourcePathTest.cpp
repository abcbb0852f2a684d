// Which paths a reference frame may name.
#include "SourcePath.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnix::codec {
namespace {

TEST(SourcePath, Table)
{
    struct Case {
        std::string path;
        TPathVerdict verdict;
    };
    const Case cases[] = {
        {"C:\\movies\\clip.avi", TPathVerdict::Ok},
        {"clip.avi", TPathVerdict::Ok},
        {"\\\\server\\share\\clip.avi", TPathVerdict::Ok},
        {"C:\\console\\connect.avi", TPathVerdict::Ok},
        {"C:\\a\\COM10.avi", TPathVerdict::Ok},
        {"C:\\a\\nully.avi", TPathVerdict::Ok},
        {"", TPathVerdict::Empty},
        {std::string("C:\\a.avi\0.tpat", 14), TPathVerdict::EmbeddedNul},
        {"\\\\.\\PhysicalDrive0", TPathVerdict::DeviceNamespace},
        {"\\\\.\\pipe\\name", TPathVerdict::DeviceNamespace},
        {"//./C:", TPathVerdict::DeviceNamespace},
        {"\\\\?\\GLOBALROOT\\Device\\Null", TPathVerdict::DeviceNamespace},
        {"\\\\?\\C:\\movies\\clip.avi", TPathVerdict::DeviceNamespace},
        {"\\/?/C:\\clip.avi", TPathVerdict::DeviceNamespace},
        {"\\??\\C:\\clip.avi", TPathVerdict::DeviceNamespace},
        {"\\\\.", TPathVerdict::DeviceNamespace},
        {"NUL", TPathVerdict::DeviceName},
        {"con", TPathVerdict::DeviceName},
        {"C:\\movies\\nul.avi", TPathVerdict::DeviceName},
        {"C:\\movies\\Aux.tpat", TPathVerdict::DeviceName},
        {"C:\\movies\\COM1", TPathVerdict::DeviceName},
        {"C:\\movies\\lpt9.avi", TPathVerdict::DeviceName},
        {"C:\\movies\\CONOUT$", TPathVerdict::DeviceName},
        {"C:\\movies\\CON:", TPathVerdict::DeviceName},
        {"C:\\movies\\prn ", TPathVerdict::DeviceName},
        {"C:\\movies\\nul .avi", TPathVerdict::DeviceName},
        {"C:NUL", TPathVerdict::DeviceName},
        {"C:/movies/aux", TPathVerdict::DeviceName},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckSourcePath(c.path), c.verdict) << c.path;
}

} // namespace
} // namespace tarnix::codec
