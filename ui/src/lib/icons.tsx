// The interface's named icon set. Every icon is a component drawing one
// Hugeicons glyph; size, colour and other properties pass through, the
// reference is forwarded and the stroke width defaults to 1.75.

import { forwardRef, type SVGProps } from "react";
import { HugeiconsIcon, type IconSvgElement } from "@hugeicons/react";
import {
  Activity01Icon,
  AiChat02Icon,
  AiIdeaIcon,
  AlertCircleIcon,
  AppWindowIcon,
  ArchiveIcon,
  ArrowDown03Icon,
  ArrowUpDownIcon,
  ArrowUpRight01Icon,
  BellIcon,
  BellOffIcon,
  Bookmark02Icon,
  BotIcon,
  BulbIcon,
  Calendar03Icon,
  CaseSensitiveIcon,
  ChartBreakoutSquareIcon,
  Chatting01Icon,
  CheckCheckIcon,
  CheckIcon,
  CheckmarkCircle02Icon,
  ChevronDownIcon,
  ChevronLeftIcon,
  ChevronRightIcon,
  ChevronUpIcon,
  CircleDashedIcon,
  CircleDotIcon,
  CircleIcon,
  CircleXIcon,
  CleanIcon,
  Clock01Icon,
  CloudIcon,
  CloudUploadIcon,
  CodeIcon,
  ComputerIcon,
  CopyIcon,
  CornerDownRightIcon,
  Cursor01Icon,
  CursorMagicSelection02Icon,
  DashboardSquare01Icon,
  Delete02Icon,
  DiamondIcon,
  Download04Icon,
  EraserIcon,
  ExternalLinkIcon,
  EyeIcon,
  File01Icon,
  FileDiffIcon,
  FilePlusCornerIcon,
  FilePlusIcon,
  FileScriptIcon,
  FitToScreenIcon,
  Flag02Icon,
  FocusIcon,
  Folder01Icon,
  FolderOpenIcon,
  FolderPlusIcon,
  FolderTreeIcon,
  FrameIcon,
  GaugeIcon,
  GhostIcon,
  GitBranchIcon,
  GitCompareIcon,
  GitCommitIcon,
  GitMergeIcon,
  GitPullRequestClosedIcon,
  GitPullRequestDraftIcon,
  GitPullRequestIcon,
  GlobeIcon,
  GridIcon,
  GripVerticalIcon,
  HandIcon,
  HelpCircleIcon,
  Image01Icon,
  ImagePlusIcon,
  InboxIcon,
  InternetIcon,
  KeyboardIcon,
  LaptopIcon,
  LeftToRightListBulletIcon,
  LineIcon,
  ListEndIcon,
  ListFilterIcon,
  LoaderCircleIcon,
  LockIcon,
  MagnetIcon,
  Maximize01Icon,
  MessageMultiple01Icon,
  MessageSquareIcon,
  MessageSquarePlusIcon,
  MinusIcon,
  MoonIcon,
  MoreHorizontalIcon,
  PaintBucketIcon,
  PaletteIcon,
  PanelBottomIcon,
  PanelLeftIcon,
  PanelRightIcon,
  PanelRightOpenIcon,
  PanelTopIcon,
  PaperclipIcon,
  PauseIcon,
  PenLineIcon,
  PencilEdit02Icon,
  PencilIcon,
  PinIcon,
  PinOffIcon,
  PipetteIcon,
  PlayIcon,
  PlusIcon,
  QuoteIcon,
  RefreshCwIcon,
  RegexIcon,
  RemoteControlIcon,
  ReplaceIcon,
  RotateCcwIcon,
  ScissorsIcon,
  Search01Icon,
  Select01Icon,
  SendIcon,
  Settings02Icon,
  Share08Icon,
  Shield01Icon,
  SlidersHorizontalIcon,
  SmartPhone01Icon,
  SmilePlusIcon,
  SparklesIcon,
  SquareIcon,
  SquarePlusIcon,
  SquareUnlock01Icon,
  StarIcon,
  StickyNote02Icon,
  StopIcon,
  Sun03Icon,
  Tag01Icon,
  Target02Icon,
  TerminalIcon,
  TextFontIcon,
  TextIcon,
  TextWrapIcon,
  Undo02Icon,
  UngroupIcon,
  UserRoundIcon,
  WandSparklesIcon,
  WholeWordIcon,
  Wrench01Icon,
  XIcon,
  ZapIcon,
  ZoomInIcon,
  ZoomOutIcon,
  GithubIcon,
  GitlabIcon,
  KanbanIcon,
  MicrosoftIcon,
  Task01Icon,
} from "@hugeicons/core-free-icons";

export interface IconProps extends Omit<SVGProps<SVGSVGElement>, "ref"> {
  size?: string | number;
  strokeWidth?: number;
  absoluteStrokeWidth?: boolean;
  primaryColor?: string;
  secondaryColor?: string;
}

export type IconComponent = ReturnType<typeof defineIcon>;

export function defineIcon(glyph: IconSvgElement, name: string) {
  const Icon = forwardRef<SVGSVGElement, IconProps>(function Icon({ strokeWidth = 1.75, ...props }, ref) {
    return <HugeiconsIcon ref={ref} icon={glyph} strokeWidth={strokeWidth} {...props} />;
  });
  Icon.displayName = name;
  return Icon;
}

// Two glyphs drawn here on the 24 x 24 grid: dashes on the middle line and a
// pair of chevrons pointing to it (fold) or away from it (unfold).
function defineDrawnIcon(chevrons: string, name: string) {
  const Icon = forwardRef<SVGSVGElement, IconProps>(function Icon(
    { size = 24, strokeWidth = 1.5, absoluteStrokeWidth: _absolute, primaryColor, secondaryColor: _secondary, ...props },
    ref,
  ) {
    return (
      <svg
        ref={ref}
        xmlns="http://www.w3.org/2000/svg"
        width={size}
        height={size}
        viewBox="0 0 24 24"
        fill="none"
        stroke={primaryColor ?? "currentColor"}
        strokeWidth={strokeWidth}
        strokeLinecap="round"
        strokeLinejoin="round"
        {...props}
      >
        <path d="M2 12h2M8 12h2M14 12h2M20 12h2" />
        <path d={chevrons} />
      </svg>
    );
  });
  Icon.displayName = name;
  return Icon;
}

export const FoldVertical = defineDrawnIcon("M7 2l5 5 5-5M7 22l5-5 5 5", "FoldVertical");
export const UnfoldVertical = defineDrawnIcon("M7 7l5-5 5 5M7 17l5 5 5-5", "UnfoldVertical");

export const Activity = defineIcon(Activity01Icon, "Activity");
export const Calendar = defineIcon(Calendar03Icon, "Calendar");
export const Moon = defineIcon(MoonIcon, "Moon");
export const AlertCircle = defineIcon(AlertCircleIcon, "AlertCircle");
export const AppWindow = defineIcon(AppWindowIcon, "AppWindow");
export const Archive = defineIcon(ArchiveIcon, "Archive");
export const ArrowDownCircle = defineIcon(ArrowDown03Icon, "ArrowDownCircle");
export const ArrowLeft = defineIcon(ChevronLeftIcon, "ArrowLeft");
export const ArrowUp = defineIcon(ChevronUpIcon, "ArrowUp");
export const Bot = defineIcon(BotIcon, "Bot");
export const Ghost = defineIcon(GhostIcon, "Ghost");
export const AiIdea = defineIcon(AiIdeaIcon, "AiIdea");
export const CaseSensitive = defineIcon(CaseSensitiveIcon, "CaseSensitive");
export const Chatting = defineIcon(Chatting01Icon, "Chatting");
export const Check = defineIcon(CheckIcon, "Check");
export const CheckCheck = defineIcon(CheckCheckIcon, "CheckCheck");
export const CheckCircle = defineIcon(CheckmarkCircle02Icon, "CheckCircle");
export const ChevronDown = defineIcon(ChevronDownIcon, "ChevronDown");
export const ChevronLeft = defineIcon(ChevronLeftIcon, "ChevronLeft");
export const ChevronRight = defineIcon(ChevronRightIcon, "ChevronRight");
export const Computer = defineIcon(ComputerIcon, "Computer");
export const CornerDownRight = defineIcon(CornerDownRightIcon, "CornerDownRight");
export const ChevronUp = defineIcon(ChevronUpIcon, "ChevronUp");
export const ChevronsUpDown = defineIcon(ArrowUpDownIcon, "ChevronsUpDown");
export const CircleAlert = defineIcon(AlertCircleIcon, "CircleAlert");
export const CircleDashed = defineIcon(CircleDashedIcon, "CircleDashed");
export const CircleDot = defineIcon(CircleDotIcon, "CircleDot");
export const CircleHelp = defineIcon(HelpCircleIcon, "CircleHelp");
export const CircleX = defineIcon(CircleXIcon, "CircleX");
export const Cloud = defineIcon(CloudIcon, "Cloud");
export const Laptop = defineIcon(LaptopIcon, "Laptop");
export const RemoteControl = defineIcon(RemoteControlIcon, "RemoteControl");
export const CloudUpload = defineIcon(CloudUploadIcon, "CloudUpload");
export const Clock = defineIcon(Clock01Icon, "Clock");
export const Code = defineIcon(CodeIcon, "Code");
export const Copy = defineIcon(CopyIcon, "Copy");
export const Paperclip = defineIcon(PaperclipIcon, "Paperclip");
export const Scissors = defineIcon(ScissorsIcon, "Scissors");
export const CursorMagicSelection = defineIcon(CursorMagicSelection02Icon, "CursorMagicSelection");
export const DashboardSquare = defineIcon(DashboardSquare01Icon, "DashboardSquare");
export const ExternalLink = defineIcon(ExternalLinkIcon, "ExternalLink");
export const File = defineIcon(File01Icon, "File");
export const FileDiff = defineIcon(FileDiffIcon, "FileDiff");
export const FilePlus = defineIcon(FilePlusIcon, "FilePlus");
export const FilePlusCorner = defineIcon(FilePlusCornerIcon, "FilePlusCorner");
export const FileScript = defineIcon(FileScriptIcon, "FileScript");
export const Folder = defineIcon(Folder01Icon, "Folder");
export const FolderOpen = defineIcon(FolderOpenIcon, "FolderOpen");
export const Eye = defineIcon(EyeIcon, "Eye");
export const FolderPlus = defineIcon(FolderPlusIcon, "FolderPlus");
export const FolderTree = defineIcon(FolderTreeIcon, "FolderTree");
export const Gauge = defineIcon(GaugeIcon, "Gauge");
export const ChartBreakoutSquare = defineIcon(ChartBreakoutSquareIcon, "ChartBreakoutSquare");
export const GitBranch = defineIcon(GitBranchIcon, "GitBranch");
export const GitCompare = defineIcon(GitCompareIcon, "GitCompare");
export const GitCommit = defineIcon(GitCommitIcon, "GitCommit");
export const GitMerge = defineIcon(GitMergeIcon, "GitMerge");
export const GitPullRequest = defineIcon(GitPullRequestIcon, "GitPullRequest");
export const GitPullRequestClosed = defineIcon(GitPullRequestClosedIcon, "GitPullRequestClosed");
export const GitPullRequestDraft = defineIcon(GitPullRequestDraftIcon, "GitPullRequestDraft");
export const GripVertical = defineIcon(GripVerticalIcon, "GripVertical");
export const Globe = defineIcon(GlobeIcon, "Globe");
export const Internet = defineIcon(InternetIcon, "Internet");
export const ImagePlus = defineIcon(ImagePlusIcon, "ImagePlus");
export const Inbox = defineIcon(InboxIcon, "Inbox");
export const Bell = defineIcon(BellIcon, "Bell");
export const BellOff = defineIcon(BellOffIcon, "BellOff");
export const Keyboard = defineIcon(KeyboardIcon, "Keyboard");
export const ListBullet = defineIcon(LeftToRightListBulletIcon, "ListBullet");
export const ListEnd = defineIcon(ListEndIcon, "ListEnd");
export const ListFilter = defineIcon(ListFilterIcon, "ListFilter");
export const Loader = defineIcon(LoaderCircleIcon, "Loader");
export const LoaderCircle = defineIcon(LoaderCircleIcon, "LoaderCircle");
export const Lock = defineIcon(LockIcon, "Lock");
export const Maximize2 = defineIcon(Maximize01Icon, "Maximize2");
export const MessageMultiple = defineIcon(MessageMultiple01Icon, "MessageMultiple");
export const TextWrap = defineIcon(TextWrapIcon, "TextWrap");
export const MessageSquare = defineIcon(MessageSquareIcon, "MessageSquare");
export const MessageSquarePlus = defineIcon(MessageSquarePlusIcon, "MessageSquarePlus");
export const Minus = defineIcon(MinusIcon, "Minus");
export const MoreHorizontal = defineIcon(MoreHorizontalIcon, "MoreHorizontal");
export const Palette = defineIcon(PaletteIcon, "Palette");
export const PaintBucket = defineIcon(PaintBucketIcon, "PaintBucket");
export const Pause = defineIcon(PauseIcon, "Pause");
export const PanelBottom = defineIcon(PanelBottomIcon, "PanelBottom");
export const PanelLeft = defineIcon(PanelLeftIcon, "PanelLeft");
export const PanelRight = defineIcon(PanelRightIcon, "PanelRight");
export const PanelRightToggle = defineIcon(PanelRightOpenIcon, "PanelRightToggle");
export const PanelTop = defineIcon(PanelTopIcon, "PanelTop");
export const PenLine = defineIcon(PenLineIcon, "PenLine");
export const Pencil = defineIcon(PencilIcon, "Pencil");
export const Pin = defineIcon(PinIcon, "Pin");
export const PinOff = defineIcon(PinOffIcon, "PinOff");
export const Play = defineIcon(PlayIcon, "Play");
export const Pipette = defineIcon(PipetteIcon, "Pipette");
export const Plus = defineIcon(PlusIcon, "Plus");
export const Quote = defineIcon(QuoteIcon, "Quote");
export const RefreshCw = defineIcon(RefreshCwIcon, "RefreshCw");
export const Regex = defineIcon(RegexIcon, "Regex");
export const Replace = defineIcon(ReplaceIcon, "Replace");
export const RotateCcw = defineIcon(RotateCcwIcon, "RotateCcw");
export const Search = defineIcon(Search01Icon, "Search");
export const Settings = defineIcon(Settings02Icon, "Settings");
export const Share = defineIcon(Share08Icon, "Share");
export const Shield = defineIcon(Shield01Icon, "Shield");
export const SlidersHorizontal = defineIcon(SlidersHorizontalIcon, "SlidersHorizontal");
export const SmartPhone = defineIcon(SmartPhone01Icon, "SmartPhone");
export const SmilePlus = defineIcon(SmilePlusIcon, "SmilePlus");
export const Sparkles = defineIcon(SparklesIcon, "Sparkles");
export const Square = defineIcon(SquareIcon, "Square");
export const SquarePlus = defineIcon(SquarePlusIcon, "SquarePlus");
export const Star = defineIcon(StarIcon, "Star");
export const Bookmark = defineIcon(Bookmark02Icon, "Bookmark");
export const Bulb = defineIcon(BulbIcon, "Bulb");
export const Flag = defineIcon(Flag02Icon, "Flag");
export const StickyNote = defineIcon(StickyNote02Icon, "StickyNote");
export const Terminal = defineIcon(TerminalIcon, "Terminal");
export const Trash2 = defineIcon(Delete02Icon, "Trash2");
export const Sun = defineIcon(Sun03Icon, "Sun");
export const Target = defineIcon(Target02Icon, "Target");
export const UserRound = defineIcon(UserRoundIcon, "UserRound");
export const Focus = defineIcon(FocusIcon, "Focus");
export const Tag = defineIcon(Tag01Icon, "Tag");
export const Undo2 = defineIcon(Undo02Icon, "Undo2");
export const Ungroup = defineIcon(UngroupIcon, "Ungroup");
export const WandSparkles = defineIcon(WandSparklesIcon, "WandSparkles");
export const WholeWord = defineIcon(WholeWordIcon, "WholeWord");
export const Wrench = defineIcon(Wrench01Icon, "Wrench");
export const X = defineIcon(XIcon, "X");
export const Zap = defineIcon(ZapIcon, "Zap");
export const Hand = defineIcon(HandIcon, "Hand");
export const Cursor = defineIcon(Cursor01Icon, "Cursor");
export const Unlock = defineIcon(SquareUnlock01Icon, "Unlock");
export const Grid = defineIcon(GridIcon, "Grid");
export const Magnet = defineIcon(MagnetIcon, "Magnet");
export const ZoomIn = defineIcon(ZoomInIcon, "ZoomIn");
export const ZoomOut = defineIcon(ZoomOutIcon, "ZoomOut");
export const FitScreen = defineIcon(FitToScreenIcon, "FitScreen");
export const Download = defineIcon(Download04Icon, "Download");
export const TextFont = defineIcon(TextFontIcon, "TextFont");
export const Whiteboard = defineIcon(PaletteIcon, "Whiteboard");
export const AiChat = defineIcon(AiChat02Icon, "AiChat");
export const Circle = defineIcon(CircleIcon, "Circle");
export const Diamond = defineIcon(DiamondIcon, "Diamond");
export const ArrowUpRight = defineIcon(ArrowUpRight01Icon, "ArrowUpRight");
export const Line = defineIcon(LineIcon, "Line");
export const TextTool = defineIcon(TextIcon, "TextTool");
export const Eraser = defineIcon(EraserIcon, "Eraser");
export const Image = defineIcon(Image01Icon, "Image");
export const SelectAll = defineIcon(Select01Icon, "SelectAll");
export const Frame = defineIcon(FrameIcon, "Frame");
export const Stop = defineIcon(StopIcon, "Stop");
export const Send = defineIcon(SendIcon, "Send");
export const Clean = defineIcon(CleanIcon, "Clean");
export const PencilDraw = defineIcon(PencilEdit02Icon, "PencilDraw");

// Work item sources.
export const Github = defineIcon(GithubIcon, "Github");
export const Gitlab = defineIcon(GitlabIcon, "Gitlab");
export const AzureDevops = defineIcon(MicrosoftIcon, "AzureDevops");
export const Jira = defineIcon(KanbanIcon, "Jira");
export const Linear = defineIcon(Task01Icon, "Linear");
