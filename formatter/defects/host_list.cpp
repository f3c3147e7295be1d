// The defect list and the host: where the list lives, so that the host can
// report and save it however the run ends, and the entries the user handed the
// host before the start (preset_defect), checked against the drive's limits.
#include "formatter/defects/defects.h"

#include "formatter/defects/state.h"

static_assert(MAX_PRESET_DEFECTS == MAX_DEFECT_ENTRIES, "the host hands over no more than the list holds");

void report_defect_list()
{
    ReportEvent event;
    event.kind = REPORT_DEFECT_LIST;
    event.list = ReportDefectList{defect_list.cylinder,     defect_list.head,         defect_list.bfi,
                                  &defect_list.entry_count, &formatter.current_drive, DEFECT_SLOTS};
    report_event(event);
}

void load_preset_defects()
{
    PresetDefect entry;
    // The host hands over no more than the list holds; a full list takes no more anyway.
    for (uint16_t index = 0; preset_defect(index, entry); ++index) {
        const uint16_t values[DEFECT_FIELD_COUNT] = {entry.cylinder, entry.head, entry.bfi};
        bool valid = true;
        for (uint8_t field = 0; field < DEFECT_FIELD_COUNT && valid; ++field) {
            if (!field_value_valid((DefectField)field, values[field])) {
                ReportEvent event;
                event.kind = REPORT_PRESET_REFUSED;
                event.preset = ReportPreset{index, field, values[field], formatter.field_limit[field]};
                report_event(event);
                valid = false;
            }
        }
        if (valid) {
            store_found_defect(entry.cylinder, entry.head, entry.bfi);
        }
    }
}
