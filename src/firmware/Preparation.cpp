#include "firmware/Preparation.h"

#include "firmware/FirmwareImage.h"
#include "firmware/StreamedPreparation.h"

namespace {

const std::string KEPT_FILES = std::string(IMAGE_TXT_FILE) + " and " + IMAGE_BIN_FILE + " keep what they held";

// Walks the steps of one preparation, keeping what each has to tell.
class PreparationRun {
public:
    PreparationRun(FirmwareImage& image, const PreparationSettings& settings, const PreparationOverrides& overrides)
        : m_image(image), m_settings(settings), m_overrides(overrides), m_steps(image, settings.upsOrder, settings.keepBytes) {
        if (settings.image) {
            m_image.Configure(*settings.image);
        }
        m_image.SetStopFlag(overrides.stop);
        m_image.TakeMessages();
    }

    PreparationResult Run(const std::string& path) {
        if (Read(path) && Build() && Check() && Write()) {
            m_result.ready = true;
            m_result.bytes = m_steps.TakeBinBytes();
            m_result.rows = m_steps.Rows();
            m_result.imageBytes = m_steps.ImageBytes();
            m_result.imageCrc32 = m_steps.ImageCrc32();
        }
        m_image.SetStopFlag(nullptr);
        return std::move(m_result);
    }

private:
    bool Read(const std::string& path) {
        const bool read = m_steps.ReadS19File(path) != 0;
        Boxes();
        if (!read) {
            if (m_image.Stopped()) {
                return Stop();
            }
            FileProblem();
            Fail("Build S19 block list error");
            DetailIfAny(m_image.ReadReport().fault);
            return false;
        }
        return AcceptBadRecords();
    }

    // A record whose checksum or length is wrong may be a damaged file: it
    // goes to the device only when the user says so.
    bool AcceptBadRecords() {
        const std::optional<std::string> problem = m_image.RecordProblem();
        if (!problem) {
            return true;
        }
        const std::string bad = "Bad S19 record, " + *problem;
        Tell(PreparationStep::Kind::Line, bad);
        // The override has three states: true uses the records, false refuses them with an error
        // line, and unset also refuses but returns a question, so that the caller can ask and
        // prepare again with an answer.
        if (m_overrides.acceptBadRecords.value_or(false)) {
            Tell(PreparationStep::Kind::Detail, "the bad records are used as they are read, as asked");
            return true;
        }
        m_result.reason = bad + "; nothing was prepared";
        if (!m_overrides.acceptBadRecords) {
            m_result.question = bad + "\nThe file may be damaged. Use its records as they are read?";
        } else {
            Tell(PreparationStep::Kind::Line, "Build S19 block list error");
        }
        return false;
    }

    bool Build() {
        Tell(PreparationStep::Kind::Line, PreparationStep::S19_BUILT);
        const bool built = m_steps.BuildRawBlocks() != 0;
        Boxes();
        if (!built) {
            if (m_image.Stopped()) {
                return Stop();
            }
            if (const auto complaint = m_steps.CheckBuildInput()) {
                Tell(PreparationStep::Kind::Line, *complaint);
            }
            Fail("Build Raw block list error");
            DetailIfAny(m_image.ReadReport().fault);
            return false;
        }
        Tell(PreparationStep::Kind::Line, PreparationStep::ROWS_BUILT);
        return true;
    }

    // Rows of the wrong shape come from records of the wrong shape.
    bool Check() {
        if (m_settings.upsOrder) {
            if (const auto complaint = m_steps.ReorderForUpsUpdate()) {
                Fail(*complaint);
                DetailIfAny(m_image.ReadReport().shape);
                return false;
            }
        }
        if (const auto complaint = m_steps.CheckImageRows()) {
            if (m_image.Stopped()) {
                return Stop();
            }
            Fail(*complaint);
            DetailIfAny(m_image.ReadReport().shape);
            return false;
        }
        return true;
    }

    // tmp.txt waits beside its place until tmp.bin is written: the two are
    // replaced together or not at all.
    bool Write() {
        const bool text = m_steps.WriteTextFile() != 0;
        Boxes();
        if (!text) {
            if (m_image.Stopped()) {
                return Stop();
            }
            FileProblem();
            return Fail("Write to tmp.txt file error");
        }
        Tell(PreparationStep::Kind::Line, PreparationStep::TEXT_WRITTEN);
        const bool bin = m_steps.WriteBinFile() != 0;
        Boxes();
        if (!bin) {
            if (m_image.Stopped()) {
                return Stop();
            }
            FileProblem();
            Tell(PreparationStep::Kind::Detail, KEPT_FILES);
            return Fail("Write to tmp.bin file error");
        }
        Tell(PreparationStep::Kind::Line, PreparationStep::IMAGE_WRITTEN);
        return true;
    }

    void Tell(PreparationStep::Kind kind, std::string text) { m_result.steps.push_back({kind, std::move(text)}); }

    // Called right after a step, before its own lines, so boxes come first. Taking the messages
    // empties the image's list, so no box is told twice.
    void Boxes() {
        for (std::string& text : m_image.TakeMessages()) {
            Tell(PreparationStep::Kind::Box, std::move(text));
        }
    }

    // What the file reader found wrong, right after the line of the step it failed.
    void DetailIfAny(const std::optional<std::string>& reason) {
        if (reason) {
            Tell(PreparationStep::Kind::Detail, *reason);
        }
    }

    void FileProblem() {
        if (!m_image.FileProblem().empty()) {
            Tell(PreparationStep::Kind::Detail, m_image.FileProblem());
        }
    }

    // Returns false so that a step can end with it; the line also becomes the reason, replacing
    // any earlier one.
    bool Fail(const std::string& line) {
        Tell(PreparationStep::Kind::Line, line);
        m_result.reason = line;
        return false;
    }

    // Ends a step like Fail, but adds a detail instead of an error line and sets the stopped mark.
    bool Stop() {
        m_result.stopped = true;
        m_result.reason = "the preparation was stopped";
        Tell(PreparationStep::Kind::Detail, m_result.reason + "; " + KEPT_FILES);
        return false;
    }

    FirmwareImage& m_image;
    const PreparationSettings& m_settings;
    const PreparationOverrides& m_overrides;
    StreamedPreparation m_steps;
    PreparationResult m_result;
};

}  // namespace

// The caller's image keeps the records and rows afterwards, for use beyond the result.
PreparationResult Prepare(FirmwareImage& image, const PreparationSettings& settings, const std::string& path,
                          const PreparationOverrides& overrides) {
    return PreparationRun(image, settings, overrides).Run(path);
}

// For callers that need just the result: the image is gone on return, and the bytes live on in the
// result.
PreparationResult Prepare(const PreparationSettings& settings, const std::string& path,
                          const PreparationOverrides& overrides) {
    FirmwareImage image;
    return Prepare(image, settings, path, overrides);
}
