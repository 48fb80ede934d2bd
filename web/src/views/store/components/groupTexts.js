// The dialog texts of a customer group or tag ("分组", "标签").
export const groupTexts = (label) => ({
  addTitle: `新增${label}`,
  editTitle: `编辑${label}`,
  nameLabel: `${label}名称`,
  nameRequired: `请输入${label}名称`,
  remarkLabel: '备注',
})
