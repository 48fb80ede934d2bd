// File types of the file manager and the icon of each file by its extension.
export const FILE_TYPES = [
  { value: '0', name: '全部', menuIcon: 'menu-file', icon: 'icon-stamp' },
  { value: '1', name: '图片', menuIcon: 'file-image', icon: 'icon-file-image' },
  { value: '2', name: '文档', menuIcon: 'file-txt', icon: 'icon-file' },
  { value: '3', name: '视频', menuIcon: 'file-video', icon: 'icon-video-camera' },
  { value: '4', name: '音频', menuIcon: 'file-music', icon: 'icon-file-audio' },
  { value: '5', name: '其他', menuIcon: 'file-other', icon: 'icon-bulb' },
]

export const IMAGE_TYPES = ['jpg', 'png', 'gif', 'jpeg']

const ICONS = {
  mp3: 'file-music',
  mp4: 'file-video',
  dir: 'file-dir',
  ppt: 'file-ppt',
  doc: 'file-wps',
  docx: 'file-wps',
  xls: 'file-excel',
  xlsx: 'file-excel',
  txt: 'file-txt',
  rar: 'file-rar',
  zip: 'file-zip',
  html: 'file-html',
  css: 'file-css',
  js: 'file-js',
}

export const isImage = (file) => IMAGE_TYPES.includes(String(file?.extendName ?? '').toLowerCase())

/** The sprite icon of a file (folders: file-dir); pictures show themselves instead. */
export function fileIcon(file) {
  if (file?.isDir) return ICONS.dir
  return ICONS[String(file?.extendName ?? '').toLowerCase()] ?? 'file-other'
}

export const fileTitle = (file) => (file?.extendName ? `${file.name}.${file.extendName}` : (file?.name ?? ''))

/** The route's type, "0" when it names none of them. */
export function fileTypeOf(query) {
  const value = String(query?.fileType ?? '0')
  return FILE_TYPES.some((type) => type.value === value) ? value : '0'
}

/** The file menu: its keys as it reports them, with 解压's two entries under one submenu. */
export const FILE_MENU = [
  { key: 'rename', label: '重命名' },
  { key: 'move', label: '移动到' },
  { key: 'download', label: '下载' },
  { label: '解压', children: [{ key: 'zip1', label: '解压到当前目录' }, { key: 'zip2', label: '解压到其他目录' }] },
  { key: 'detail', label: '详情' },
  { key: 'delete', label: '删除' },
]

/** The folders "移动到" offers: a sample, since the files live in no folders of their own. */
export const SAMPLE_FOLDERS = [
  {
    key: 'mine',
    title: '我的文件',
    children: [
      { key: 'pictures', title: '图片' },
      { key: 'documents', title: '文档', children: [{ key: 'contracts', title: '合同' }, { key: 'invoices', title: '发票' }] },
      { key: 'videos', title: '视频' },
    ],
  },
  { key: 'shared', title: '共享文件', children: [{ key: 'finance', title: '财务' }] },
]
