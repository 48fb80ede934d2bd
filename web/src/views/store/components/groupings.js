// The two ways customers are grouped, groups (a tree, kind "category") and tags: their names on the
// page, the rights to change them, their actions and the cache the pickers read.
import { deleteStoreCategory, getStoreCategory, listStoreCategory, saveStoreCategory } from '@/api/storeCategory'
import { deleteTag, getTag, listTag, saveTag } from '@/api/tag'
import { useCateList } from '@/hooks/useCateList'
import { useTagList } from '@/hooks/useTagList'

export const GROUPINGS = {
  category: {
    label: '分组',
    editCode: 'store-cates-edit',
    deleteCode: 'store-cates-delete',
    list: (type) => listStoreCategory(type),
    get: getStoreCategory,
    save: saveStoreCategory,
    remove: deleteStoreCategory,
    // (type) → stores a loaded tree for the pickers
    cache: (type) => useCateList(type).setCates,
  },
  tag: {
    label: '标签',
    editCode: 'store-tags-edit',
    deleteCode: 'store-tags-delete',
    list: (type) => listTag({ type, tree: true }),
    get: getTag,
    save: saveTag,
    remove: deleteTag,
    cache: (type) => useTagList(type).setTags,
  },
}
