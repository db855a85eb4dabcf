#pragma once
// What the benchmarks run on: the three demo characters, the stress model and the dearest
// character that the load check accepts (the stress model drawn in as many body parts as the
// frame budget allows), written into one PACK archive in a temporary file and read back
// through the system's own archive reader and model loader, as start-up does.

#include <string>

#include "model/model_instance.h"

enum class Subject { Scientist, Guard, Gman, Stress, Dearest };

inline constexpr Subject kAllSubjects[] = {Subject::Scientist, Subject::Guard, Subject::Gman,
                                           Subject::Stress, Subject::Dearest};

const char* SubjectName(Subject subject);
// The archive member of the subject's main file.
const char* SubjectPath(Subject subject);
// The sequence start-up plays for the subject.
int SubjectSequence(Subject subject);

// The temporary archive, written on first use and removed when the program ends.
const std::string& BenchArchivePath();

// Opens the archive, tests its header and reads its directory, as start-up does; false when
// any step failed.
bool OpenBenchArchive();
// Closes the archive file and frees its directory.
void CloseBenchArchive();

// Loads the subject as start-up loads a character (controllers at 0, its starting sequence)
// into the instance that the scene frame shows for it, and selects it in the settings with
// the default colours and head. Null when the subject could not be loaded.
ModelInstance* ShowSubject(Subject subject);

// The mouth value and elapsed time of frame number i of a steady run at 30 frames per second,
// with the mouth moving as with music.
float MouthAt(long i);
inline constexpr float kFrameSeconds = 1.0f / 30.0f;
