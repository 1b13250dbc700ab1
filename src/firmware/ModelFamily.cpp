#include "firmware/ModelFamily.h"

ModelFamily FamilyOf(std::string_view model) {
    if (model.find("TQ") != std::string_view::npos) {
        return ModelFamily::TQ;
    }
    return model.find("TR") != std::string_view::npos ? ModelFamily::TR : ModelFamily::None;
}

std::string_view FamilyName(ModelFamily family) {
    switch (family) {
        case ModelFamily::TQ:
            return "TQ";
        case ModelFamily::TR:
            return "TR";
        case ModelFamily::None:
            break;
    }
    return {};
}
