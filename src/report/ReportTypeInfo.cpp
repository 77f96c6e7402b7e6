/*
 * A fixed table of the six report types' titles and descriptions, indexed by tag. Any tag outside
 * 0 to 5, negative ones included, falls back to entry 0.
 */
#include "report/ReportTypeInfo.h"

namespace norix {

const TReportTypeInfo& ReportTypeInfo(int tag) {
    static const TReportTypeInfo kTypes[] = {
        {"查机构", "某一机构的科研产出、专家等情况分析报告"},
        {"找专家", "领域专家的科研创新、及学术影响分析"},
        {"定主题", "科研主题现状及趋势分析，可用于选项、开题、发现领域专家等科研工作。"},
        {"查基金", "分析某一科研专项或政府基金项目的相关科研产出。"},
        {"学科评价", "对某一学科的科研状况进行分析"},
        {"组合查", "可通过多项组合产生相关科研产出分析报告。"},
    };
    return kTypes[tag >= 0 && tag < 6 ? tag : 0];
}

} // namespace norix
