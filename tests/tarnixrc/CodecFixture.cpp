#include "CodecFixture.h"

namespace tarnix::test {

CodecFixture::CodecFixture()
{
    RegisterCodec();
    registry.Redirect(HKEY_CURRENT_USER);
    AVIFileInit();
    list = ConverterList(registry.Key());
}

CodecFixture::~CodecFixture()
{
    list.reset();
    AVIFileExit();
}

CodecFixture::Exports CodecFixture::Export(const std::wstring& source)
{
    Exports exports{source + L".ref.avi", source + L".plain.avi"};
    EXPECT_EQ(ExportVideo(*list, source, exports.reference, true), L"");
    EXPECT_EQ(ExportVideo(*list, source, exports.plain, false), L"");
    return exports;
}

} // namespace tarnix::test
