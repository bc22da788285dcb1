#include <winsim/ProcessTable.h>

#include <winsim/NameCompare.h>

#include "files/PathText.h"

namespace winsim {

ProgramModel::~ProgramModel() = default;

ProgramExit FixedProgram::Run(const ProgramStart& start)
{
    runs.push_back(start);
    return m_result;
}

ChildProcess::ChildProcess(DWORD id, std::u16string imagePath, std::uint64_t startTick, ProgramExit exit)
    : m_id(id), m_imagePath(std::move(imagePath)), m_startTick(startTick), m_exit(exit)
{
}

void ProcessTable::SetProgramModel(const std::u16string& imageFileName, ProgramModelFactory factory)
{
    m_models[Upcase(imageFileName)] = std::move(factory);
}

std::shared_ptr<ProgramModel> ProcessTable::ModelFor(const ProgramStart& start) const
{
    auto model = m_models.find(Upcase(PathText::LeafOf(start.imagePath)));
    return model == m_models.end() ? nullptr : model->second(start);
}

DWORD ProcessTable::NextId()
{
    m_nextId += 4;
    return m_nextId;
}

}  // namespace winsim
