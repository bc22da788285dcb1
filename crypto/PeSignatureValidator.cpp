#include "crypto/PeSignatureValidator.h"

#include "crypto/PeSignatureRawReader.h"
#include "crypto/PeValidator.h"
#include "system/File.h"
#include "system/FileMapping.h"
#include "system/FileMappingView.h"

namespace LCommon {
namespace Crypto {
namespace LiveImageSigning2 {

using System::File;
using System::FileMapping;
using System::FileMappingView;

PeSignatureValidator::PeSignatureValidator(LPtrRef<SignatureAlgorithm> algorithm, LUnicodeString path) : m_result(0)
{
    LPtrRef<File> file(new File(path, File::Read, File::TypicalShare(File::Read), 0, OPEN_EXISTING));
    const unsigned long long size = file->GetSize();
    LPtrRef<FileMapping> mapping(new FileMapping(file, FileMapping::Read, 0));
    LPtrRef<FileMappingView> view(new FileMappingView(mapping, FileMappingView::Read, 0, 0));
    Validate(algorithm, view, size);
}

PeSignatureValidator::~PeSignatureValidator() = default;

void PeSignatureValidator::Validate(LPtrRef<SignatureAlgorithm> algorithm, LPtrRef<FileMappingView> view,
                                    unsigned long long size)
{
    PeSignatureRawReader reader;
    const LBuffer record = reader.Read(view->GetBase(), size, algorithm->GetSignatureSize() + 8);
    PeValidator validator(algorithm, view->GetBase(), size, record);
    m_result = validator.GetResult();
}

}  // namespace LiveImageSigning2
}  // namespace Crypto
}  // namespace LCommon
