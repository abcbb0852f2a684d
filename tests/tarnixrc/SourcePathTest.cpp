// Which paths a reference frame may name: every form by table, and
// thousands of seeded random strings, none of which passes as a network,
// device or URL path.
#include "ReferenceRecord.h"
#include "SourcePath.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tarnix::codec {
namespace {

using V = TPathVerdict;

TNetworkPermission Servers(std::vector<std::wstring> servers)
{
    TNetworkPermission permission;
    permission.Servers = std::move(servers);
    return permission;
}

TEST(SourcePath, Table)
{
    const TNetworkPermission none;
    TNetworkPermission all;
    all.AllowAll = true;
    const TNetworkPermission some = Servers({L"fileserver", L"127.0.0.1", L"dav@8080"});
    struct Case {
        std::wstring path;
        const TNetworkPermission& network;
        V verdict;
        std::wstring server;  // the server named, for network paths
    };
    const Case cases[] = {
        // Files on a drive letter.
        {L"C:\\movies\\clip.avi", none, V::Ok, L""},
        {L"c:/movies/clip.avi", none, V::Ok, L""},
        {L"Z:\\console\\connect.avi", none, V::Ok, L""},
        {L"C:\\a\\COM10.avi", none, V::Ok, L""},
        {L"C:\\a\\nully.avi", none, V::Ok, L""},
        {L"C:\\a\\COMX", none, V::Ok, L""},
        {L"C:\\a\\.con", none, V::Ok, L""},
        {L"C:\\a\\ con", none, V::Ok, L""},
        {L"C:\\映像\\テスト.tpat", none, V::Ok, L""},
        // Relative paths: to the current folder, the current drive, a
        // drive's current folder.
        {L"clip.avi", none, V::Relative, L""},
        {L"media\\p.tpat", none, V::Relative, L""},
        {L"..\\p.tpat", none, V::Relative, L""},
        {L"\\movies\\clip.avi", none, V::Relative, L""},
        {L"/movies/clip.avi", none, V::Relative, L""},
        {L"C:clip.avi", none, V::Relative, L""},
        {L"C:", none, V::Relative, L""},
        {L"1:\\clip.avi", none, V::Relative, L""},
        {L"\\\\\\share\\clip.avi", all, V::Relative, L""},
        {L"\\\\server", all, V::Relative, L""},
        {L"\\\\server\\", all, V::Relative, L""},
        // URLs and other schemes, any case, any slashes.
        {L"http://127.0.0.1/real.avi", all, V::Url, L""},
        {L"HTTP:\\\\127.0.0.1\\real.avi", all, V::Url, L""},
        {L"https://example.com/a.avi", all, V::Url, L""},
        {L"file:///C:/movies/clip.avi", all, V::Url, L""},
        {L"File:C:\\movies\\clip.avi", all, V::Url, L""},
        {L"mms://host/stream", all, V::Url, L""},
        {L"rtsp://host:554/stream", all, V::Url, L""},
        {L"ms-its:C:\\help.chm::/a.avi", all, V::Url, L""},
        {L"ftp:clip.avi", all, V::Url, L""},
        {L"x-y.z+w:/a", all, V::Url, L""},
        // Network paths: refused unless allowed; the server is named.
        {L"\\\\127.0.0.1\\share\\real.avi", none, V::Network, L"127.0.0.1"},
        {L"//127.0.0.1/share/real.avi", none, V::Network, L"127.0.0.1"},
        {L"\\/localhost\\share\\real.avi", none, V::Network, L"localhost"},
        {L"\\\\localhost\\C$\\real.avi", none, V::Network, L"localhost"},
        {L"\\\\fileserver\\movies\\clip.avi", none, V::Network, L"fileserver"},
        {L"\\\\host@8080\\dav\\clip.avi", none, V::Network, L"host@8080"},
        {L"\\\\host@SSL@443\\dav\\clip.avi", none, V::Network, L"host@SSL@443"},
        {L"\\\\host@SSL\\DavWWWRoot\\clip.avi", none, V::Network, L"host@SSL"},
        {L"\\\\?\\UNC\\host\\share\\clip.avi", none, V::Network, L"host"},
        {L"\\\\.\\unc\\host\\share\\clip.avi", none, V::Network, L"host"},
        {L"//?/UNC/host/share/clip.avi", none, V::Network, L"host"},
        {L"\\\\fileserver\\movies\\clip.avi", some, V::Ok, L"fileserver"},
        {L"\\\\FILESERVER\\movies\\clip.avi", some, V::Ok, L"FILESERVER"},
        {L"\\\\127.0.0.1\\share\\real.avi", some, V::Ok, L"127.0.0.1"},
        {L"\\\\dav@8080\\share\\clip.avi", some, V::Ok, L"dav@8080"},
        {L"\\\\dav\\share\\clip.avi", some, V::Network, L"dav"},
        {L"\\\\fileserver2\\movies\\clip.avi", some, V::Network, L"fileserver2"},
        {L"\\\\anyhost\\movies\\clip.avi", all, V::Ok, L"anyhost"},
        // Allowed or not, the namespace form stays refused.
        {L"\\\\?\\UNC\\fileserver\\movies\\clip.avi", some, V::DeviceNamespace, L""},
        {L"\\\\?\\UNC\\host\\share\\clip.avi", all, V::DeviceNamespace, L""},
        // Device and namespace paths.
        {L"\\\\.\\PhysicalDrive0", all, V::DeviceNamespace, L""},
        {L"\\\\.\\pipe\\name", all, V::DeviceNamespace, L""},
        {L"//./C:", all, V::DeviceNamespace, L""},
        {L"\\\\?\\GLOBALROOT\\Device\\Null", all, V::DeviceNamespace, L""},
        {L"\\\\?\\C:\\movies\\clip.avi", all, V::DeviceNamespace, L""},
        {L"\\/?/C:\\clip.avi", all, V::DeviceNamespace, L""},
        {L"\\??\\C:\\clip.avi", all, V::DeviceNamespace, L""},
        {L"/?" L"?/C:/clip.avi", all, V::DeviceNamespace, L""},
        {L"\\\\.", all, V::DeviceNamespace, L""},
        {L"\\\\?", all, V::DeviceNamespace, L""},
        // Device names in any component, before or after a colon, with or
        // without an extension, superscript digits included.
        {L"NUL", all, V::DeviceName, L""},
        {L"con", all, V::DeviceName, L""},
        {L"COM1:", all, V::DeviceName, L""},
        {L"nul.txt:x", all, V::DeviceName, L""},
        {L"C:\\movies\\nul.avi", none, V::DeviceName, L""},
        {L"C:\\movies\\Aux.tpat", none, V::DeviceName, L""},
        {L"C:\\movies\\COM1", none, V::DeviceName, L""},
        {L"C:\\movies\\com0.avi", none, V::DeviceName, L""},
        {L"C:\\movies\\lpt9.avi", none, V::DeviceName, L""},
        {L"C:\\movies\\CONIN$", none, V::DeviceName, L""},
        {L"C:\\movies\\CONOUT$", none, V::DeviceName, L""},
        {L"C:\\movies\\CON:", none, V::DeviceName, L""},
        {L"C:\\movies\\prn ", none, V::DeviceName, L""},
        {L"C:\\movies\\nul .avi", none, V::DeviceName, L""},
        {L"C:\\movies\\nul..avi", none, V::DeviceName, L""},
        {L"C:\\movies\\COM\u00B9", none, V::DeviceName, L""},
        {L"C:\\movies\\lpt\u00B2.avi", none, V::DeviceName, L""},
        {L"C:\\movies\\com\u00B3.tpat:x", none, V::DeviceName, L""},
        {L"Z:\\tmp\\COM1:x", none, V::DeviceName, L""},
        {L"Z:\\tmp\\NUL:x", none, V::DeviceName, L""},
        {L"Z:\\tmp\\com1.avi:x", none, V::DeviceName, L""},
        {L"Z:\\tmp\\x:COM1", none, V::DeviceName, L""},
        {L"C:\\NUL\\clip.avi", none, V::DeviceName, L""},
        {L"C:\\a\\com1.b\\clip.avi", none, V::DeviceName, L""},
        {L"C:/movies/aux", none, V::DeviceName, L""},
        {L"C:NUL", none, V::DeviceName, L""},
        {L"\\\\fileserver\\NUL\\clip.avi", some, V::DeviceName, L"fileserver"},
        {L"\\\\host\\share\\lpt1", none, V::DeviceName, L"host"},
        // Streams of a file.
        {L"C:\\movies\\clip.avi:stream", none, V::Stream, L""},
        {L"C:\\movies\\clip.avi::$DATA", none, V::Stream, L""},
        {L"C:\\movies:hidden\\clip.avi", none, V::Stream, L""},
        {L"C:\\a\\http://host/x.avi", none, V::Stream, L""},
        {L"\\\\fileserver\\movies\\clip.avi:s", some, V::Stream, L"fileserver"},
        // Nothing, and NULs.
        {L"", all, V::Empty, L""},
        {std::wstring(L"C:\\a.avi\0.tpat", 14), all, V::EmbeddedNul, L""},
    };
    for (const Case& c : cases) {
        const TPathDecision decision = CheckSourcePath(c.path, c.network);
        EXPECT_EQ(decision.Verdict, c.verdict) << testing::PrintToString(c.path);
        if (c.verdict == V::Network || !c.server.empty()) {
            EXPECT_EQ(decision.Server, c.server) << testing::PrintToString(c.path);
        }
    }
}

// What a passing path is, said independently of the policy's own parsing:
// C:\ and nothing past it that the system could take for a device, a URL,
// a stream or another machine.
bool LooksLikeALocalFile(const std::wstring& path)
{
    if (path.size() < 3 || !iswalpha(path[0]) || path[0] > 0x7F || path[1] != L':' ||
        (path[2] != L'\\' && path[2] != L'/'))
        return false;
    if (path.find(L':', 2) != std::wstring::npos || path.find(L'\0') != std::wstring::npos)
        return false;
    static const std::vector<std::wstring> devices = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    size_t start = 3;
    while (start <= path.size()) {
        size_t end = path.find_first_of(L"\\/", start);
        if (end == std::wstring::npos)
            end = path.size();
        std::wstring base = path.substr(start, end - start);
        base = base.substr(0, base.find(L'.'));
        while (!base.empty() && base.back() == L' ')
            base.pop_back();
        for (wchar_t& ch : base)
            ch = wchar_t(towupper(ch));
        for (const std::wstring& device : devices)
            if (base == device)
                return false;
        if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
            (iswdigit(base[3]) || base[3] == L'\u00B9' || base[3] == L'\u00B2' || base[3] == L'\u00B3'))
            return false;
        start = end + 1;
    }
    return true;
}

TEST(SourcePath, RandomStringsNeverPassAsNetworkDeviceOrUrl)
{
    std::mt19937 random(20261225);
    const TNetworkPermission none;
    // The pieces that make a path dangerous, and harmless ones, so that
    // the random strings come near every rule.
    const std::vector<std::wstring> pieces = {
        L"\\",     L"/",    L"\\\\",    L"//",      L":",     L".",      L"..",    L" ",     L"C:",    L"C:\\",
        L"z:/",    L"\\\\?\\", L"\\\\.\\", L"\\??\\", L"UNC\\", L"http:",  L"file:", L"mms://", L"rtsp:", L"COM1",
        L"lpt\u00B9", L"nul",  L"CON",     L"aux.",    L"conin$", L"CONOUT$", L"prn ",  L"@8080", L"host",  L"share",
        L"clip",   L"avi",  L"$DATA",   L"\u00B2",  L"テ",     L"\u00FF", L"\0"};
    constexpr int kStrings = 5000;
    int passed = 0;
    for (int i = 0; i < kStrings; ++i) {
        std::wstring path;
        const int parts = 1 + int(random() % 8);
        for (int p = 0; p < parts; ++p) {
            if (random() % 3 == 0)
                path += wchar_t(random() % 0x3000);  // any character, controls included
            else
                path += pieces[random() % pieces.size()];
        }
        const TPathDecision decision = CheckSourcePath(path, none);
        if (decision.Verdict == V::Network) {
            ASSERT_FALSE(decision.Server.empty()) << "a network verdict names its server: " << testing::PrintToString(path);
        }
        if (decision.Verdict == V::Ok) {
            ++passed;
            ASSERT_TRUE(LooksLikeALocalFile(path)) << testing::PrintToString(path);
        }
    }
    // The strings reach the accepting side too (a policy that refused
    // everything would pass the loop above).
    EXPECT_GT(passed, 0);

    // A dangerous piece put into a good path is always refused.
    const std::vector<std::pair<std::wstring, V>> inserts = {
        {L"COM1", V::DeviceName}, {L"nul.avi", V::DeviceName}, {L"Lpt\u00B3.x", V::DeviceName},
        {L"CONOUT$", V::DeviceName}, {L"clip.avi:s", V::Stream},
    };
    for (int i = 0; i < 1000; ++i) {
        std::wstring path = L"C:";
        const auto& [piece, verdict] = inserts[random() % inserts.size()];
        const int before = int(random() % 4), after = int(random() % 3);
        for (int k = 0; k < before; ++k)
            path += L"\\d" + std::to_wstring(random() % 100);
        path += (random() % 2 ? L"\\" : L"/") + piece;
        for (int k = 0; k < after; ++k)
            path += L"\\f" + std::to_wstring(random() % 100);
        ASSERT_EQ(CheckSourcePath(path, none).Verdict, verdict) << testing::PrintToString(path);
    }
    const std::vector<std::wstring> prefixes = {L"\\\\", L"//", L"\\/", L"\\\\?\\UNC\\", L"//?/unc/"};
    for (int i = 0; i < 1000; ++i) {
        const std::wstring host = L"h" + std::to_wstring(random() % 1000) + (random() % 2 ? L"@" + std::to_wstring(random() % 9000) : L"");
        const std::wstring path = prefixes[random() % prefixes.size()] + host + L"\\s\\clip.avi";
        const TPathDecision decision = CheckSourcePath(path, none);
        ASSERT_EQ(decision.Verdict, V::Network) << testing::PrintToString(path);
        ASSERT_EQ(decision.Server, host);
    }
}

TEST(SourcePath, RandomRecordBytesNeverPassAsNetworkDeviceOrUrl)
{
    // Bytes as a record holds them, through the codec's reading of them
    // (ANSI, or UTF-8 behind the marker), then the policy.
    std::mt19937 random(1225);
    const TNetworkPermission none;
    const std::string alphabet = "\\/:.?$ CONULPRAXMHTFILESbcd019\x01\xB9\xB2\xB3\xE3\x83\x86@";
    int passed = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string bytes;
        if (random() % 2)
            bytes = "C:\\";  // half of them start as a drive path
        const size_t length = random() % 24;
        for (size_t k = 0; k < length; ++k)
            bytes += random() % 4 ? alphabet[random() % alphabet.size()] : char(random());
        const std::optional<std::wstring> path = RecordPathText(bytes);
        if (!path)
            continue;  // malformed UTF-8: refused before the policy
        const TPathDecision decision = CheckSourcePath(*path, none);
        if (decision.Verdict == V::Ok) {
            ++passed;
            ASSERT_TRUE(LooksLikeALocalFile(*path)) << testing::PrintToString(bytes);
        }
    }
    EXPECT_GT(passed, 0);
}

} // namespace
} // namespace tarnix::codec
