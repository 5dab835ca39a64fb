export * from "./report";
export * from "./probe";
export { hoverItemLabel, hoverOwnFill, hoverSurfaceLabel, installHoverLogging } from "./hoverLabels";
export { PerformanceOverlay } from "./PerformanceOverlay";
export { fpsTone, hoverCounts, meterReading, noteTabSwitch, TAB_SWITCH_MEASURE, useLiveMeter, useTabSwitchMeasure, type MeterReading } from "./liveMeter";
export { createStreamMeasurement, noteStreamApplied, noteStreamArrival, streamMeasuringOn, MEASURE_STREAMING_KEY, STREAM_VISIBLE_MEASURE, type StreamMeasurement } from "./streamTiming";
